// Support of the convolution-family kernel tests: the kernels' call records built from the test
// geometries (conv_reference.h, grouped_conv_reference.h), and the bit-for-bit comparison of an
// output with the order-exact reference.
#pragma once

#include <vector>

#include "engine/simd/depthwise_kernels.h"
#include "engine/tensor.h"
#include "tests/support/conv_reference.h"
#include "tests/support/grouped_conv_reference.h"

namespace testsupport {

// The geometry and sizes of g as the selection trees and the kernels read them.
VexaMobile::simd::ConvShape convShapeOf(const ConvGeometry& g);

// The kernel record of shape s over the given buffers: geometry, sizes, group and the fused
// activation (the row split is the caller's, it depends on the kernel).
VexaMobile::simd::DwConvArgs dwConvArgs(const ConvRefShape& s, const float* input, float* output,
                                        const float* weights, const float* bias,
                                        const RefPostOp& post);

// Compares the outH x outW x C output of shape s with `expected` bit for bit, adding a failure
// for each of the first five differences (kernel name, row, column, channel). True when every
// float agrees.
bool sameBits(const char* kernel, const float* got, const std::vector<float>& expected,
              const ConvRefShape& s);

// Makes the input tensor of geometry g hold bytes alone: its float slot is released (when owned)
// and left empty, and the bytes are read with the given first mean and scale.
void useByteInput(VexaMobile::Tensor& in, const ConvGeometry& g, uint8_t* bytes, float mean, float scale);

}  // namespace testsupport
