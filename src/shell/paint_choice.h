// Where the web process paints: WebKit paints its tiles through GL unless told
// to paint on the CPU. Through a software GL (Mesa's llvmpipe, as on a virtual
// display or a machine without a usable GPU) the CPU path is the faster one;
// with any other GL, WebKit's own choice stands.
#pragma once

#include <future>

namespace quor::shell {

// Asks, on a thread of its own (it loads the GL driver), whether the
// display's GL is Mesa's software rasteriser. Not asked (an invalid future)
// when the user has set WebKit's variable.
std::future<bool> check_software_gl();

// Waits for the answer and, when the GL is a software one, sets
// WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 for the web processes. Call before the
// first web view exists.
void choose_painting(std::future<bool>& software_gl);

}  // namespace quor::shell
