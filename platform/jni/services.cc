// The five VM services the kit's libraries leave undefined, served on the calling thread's
// call frame. A bridge library exports them, so a kit library that the bridge pulls in
// resolves them here when the JDK loads the bridge. No C++ exception may cross into the
// library: running out of memory is answered the way the VM answers it, with null.
#include <new>

#include "platform/jni/call_frame.h"

using jni_bridge::CallFrame;

#define BRIDGE_SERVICE extern "C" __attribute__((visibility("default")))

BRIDGE_SERVICE ExecEnv *EE(void) { return CallFrame::current(); }

// |ee| is EE()'s result or null; both mean the calling thread.
BRIDGE_SERVICE void SignalError(ExecEnv *ee, const char *cls, const char *msg) {
  CallFrame *frame = ee != nullptr ? static_cast<CallFrame *>(ee) : CallFrame::current();
  try {
    if (frame != nullptr) {
      frame->post(cls, msg);
    }
  } catch (const std::bad_alloc &) {
    // Nothing can carry the exception; the library still returns its failure value.
  }
}

// Null when memory runs out: the library posts the out-of-memory exception itself.
BRIDGE_SERVICE Handle *ArrayAlloc(int type, int length) {
  CallFrame *frame = CallFrame::current();
  return frame != nullptr ? frame->array_alloc(type, length) : nullptr;
}

BRIDGE_SERVICE char *makeCString(Handle *string) {
  CallFrame *frame = CallFrame::current();
  try {
    return frame != nullptr ? frame->c_string(string) : nullptr;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

BRIDGE_SERVICE Handle *makeJavaString(const char *text, int length) {
  CallFrame *frame = CallFrame::current();
  return frame != nullptr ? frame->make_string(text, length) : nullptr;
}
