// The 256-bit element-wise Add and Mul kernels (AVX2 with FMA for the fused LeakyRelu).
#include "engine/simd/binary_op_vec.h"

namespace VexaMobile {
namespace simd {

void binarySameShapeAvx2(const BinaryOpArgs& a) { sameShapeKernel<VecAvx2>(a); }
void binaryPixelScalarAvx2(const BinaryOpArgs& a) { pixelScalarKernel<VecAvx2>(a); }
void binaryChannelVectorAvx2(const BinaryOpArgs& a) { channelVectorKernel<VecAvx2>(a); }

}  // namespace simd
}  // namespace VexaMobile
