// The handler core: dispatch, construction, and the engine binding that every
// init runs.
#include "security/framework/handler.h"

#include <string.h>

#include "security/framework/memory.h"

// Every handler's dispatch_release points at this function, which is what
// handler_is_framework_handler compares against; the actual work is the class's release slot.
void handler_release(Handler *handler) { handler->handler_class->release(handler); }

void handler_init(Handler *handler, const HandlerClass *handler_class,
                  const AlgorithmInfoType *search_type, void *info, BindCallback bind) {
  // Clears only the common Handler part, so allocation_size is 0 for an embedded handler and the
  // engine is null, meaning unbound.
  memset(handler, 0, sizeof(*handler));
  handler->dispatch_release = &handler_release;
  handler->handler_class = handler_class;
  handler->binding.search_type = search_type;
  handler->binding.info = info;
  handler->binding.bind = bind;
}

Handler *handler_create(size_t size, const HandlerClass *handler_class,
                        const AlgorithmInfoType *search_type, void *info, BindCallback bind) {
  Handler *handler = static_cast<Handler *>(cinder_alloc(size));
  if (handler == nullptr) {
    return nullptr;
  }
  // Zeroes the whole allocation, including kind-specific fields past the common part that
  // handler_init never touches; for example, a KeyGenHandler's private_type starts null this way.
  memset(handler, 0, size);
  handler_init(handler, handler_class, search_type, info, bind);
  // Must come after handler_init, whose memset would clear it; handler_destroy uses it as the wipe
  // length.
  handler->allocation_size = size;
  return handler;
}

void handler_destroy(Handler *handler) {
  if (handler == nullptr) {
    return;
  }
  handler_release(handler);
  // allocation_size is still readable here because the release slot frees only what the handler
  // owns, not the handler itself.
  cinder_wipe_free(handler, handler->allocation_size);
}

Handler *handler_of_binding(BindingRecord *binding) {
  // Subtracts the field offset to get back to the enclosing Handler, so it is valid only for a
  // BindingRecord that is the binding field of a Handler.
  return reinterpret_cast<Handler *>(reinterpret_cast<char *>(binding) -
                                     offsetof(Handler, binding));
}

Status bind_method(BindingRecord *binding, int direction, KeyObject *key, uintptr_t extra,
                   MethodList methods, const CancelCheck *cancel) {
  Status result = STATUS_NO_METHOD;
  if (methods == nullptr) {
    return result;
  }
  // Example: with records A (other direction), B (its key type gives STATUS_WRONG_KEY_INFO) and C
  // (bind succeeds), A is skipped, result becomes STATUS_WRONG_KEY_INFO at B, and C binds and
  // returns STATUS_OK; without C, STATUS_WRONG_KEY_INFO is returned.
  for (size_t i = 0; methods[i] != nullptr; i++) {
    const MethodRecord *record = methods[i];
    if (record->algorithm != binding->search_type || record->direction != direction) {
      continue;
    }
    void *key_value = nullptr;
    // A record with no key type is bound with a null key_value and never looks at |key|.
    if (record->key_type != nullptr) {
      Status status = get_key_info_of_type(&key_value, key, record->key_type);
      if (status == STATUS_NO_MEMORY || status == STATUS_CANCELLED) {
        return status;
      }
      if (status != STATUS_OK) {
        result = status;
        continue;
      }
    }
    // The callback reshapes the context, so the engine bound before no longer
    // owns it: until a callback succeeds the handler is unbound.
    binding->engine = nullptr;
    Status status = binding->bind(binding, key_value, extra, record, cancel);
    if (status == STATUS_OK) {
      binding->engine = record->engine;
      return STATUS_OK;
    }
    if (status == STATUS_NO_MEMORY || status == STATUS_CANCELLED) {
      return status;
    }
    result = status;
  }
  return result;
}
