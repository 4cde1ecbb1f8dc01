/*
 * Creates an activation context and activates it, then undoes both steps in reverse order on
 * destruction.
 */
#include "installer/scoped_activation_context.h"

ScopedActivationContext::ScopedActivationContext(const std::wstring& module, WORD manifest_id) {
  ACTCTXW description = {};
  description.cbSize = sizeof(description);
  description.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  description.lpSource = module.c_str();
  description.lpResourceName = MAKEINTRESOURCEW(manifest_id);
  context_ = CreateActCtxW(&description);
  // A context that fails to activate keeps its handle for release; cookie 0 means nothing to
  // deactivate.
  if (context_ != INVALID_HANDLE_VALUE && !ActivateActCtx(context_, &cookie_)) cookie_ = 0;
}

ScopedActivationContext::~ScopedActivationContext() {
  if (cookie_ != 0) DeactivateActCtx(0, cookie_);
  if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
}
