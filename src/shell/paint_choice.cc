#include "paint_choice.h"

#include <EGL/egl.h>

#include <cstdlib>
#include <cstring>

namespace quor::shell {

namespace {

constexpr const char* CPU_PAINTING_VARIABLE = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Mesa names its software rasterisers' driver "swrast" ("kms_swrast" on a
// display device without a GPU); other vendors' EGL has no such query.
bool software_gl_driver() {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
  bool software = false;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (extensions && strstr(extensions, "EGL_MESA_query_driver")) {
    using DriverName = const char* (*)(EGLDisplay);
    auto driver_name = reinterpret_cast<DriverName>(eglGetProcAddress("eglGetDisplayDriverName"));
    const char* name = driver_name ? driver_name(display) : nullptr;
    software = name && (strcmp(name, "swrast") == 0 || strcmp(name, "kms_swrast") == 0);
  }
  eglTerminate(display);
  return software;
}

}  // namespace

std::future<bool> check_software_gl() {
  if (getenv(CPU_PAINTING_VARIABLE)) return {};
  return std::async(std::launch::async, software_gl_driver);
}

void choose_painting(std::future<bool>& software_gl) {
  if (software_gl.valid() && software_gl.get()) setenv(CPU_PAINTING_VARIABLE, "1", 0);
}

}  // namespace quor::shell
