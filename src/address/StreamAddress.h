#pragma once

namespace orvane {

// The address of the stream the program opens. The program links the one fixed at build time;
// tests and benchmarks link their own.
const char* streamAddress();

} // namespace orvane
