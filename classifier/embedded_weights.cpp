// The weight file, embedded as it stands into the library's read-only data, aligned to 128
// bytes. The build passes its path (CI_WEIGHTS_FILE) and checks its size.
#ifndef CI_WEIGHTS_FILE
#error "CI_WEIGHTS_FILE must name the weight file"
#endif

__asm__(
    ".section .rodata\n"
    ".balign 128\n"
    ".globl embeddedWeightData\n"
    ".hidden embeddedWeightData\n"
    ".type embeddedWeightData, @object\n"
    "embeddedWeightData:\n"
    ".incbin \"" CI_WEIGHTS_FILE "\"\n"
    ".size embeddedWeightData, . - embeddedWeightData\n"
    ".previous\n");
