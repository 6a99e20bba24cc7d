#pragma once
// A script message's reply kept for answering later, with the script context its answer is
// made in. Answered on the main thread.
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gtk/owned.h"

namespace quarn::gtk {

class HeldReply {
 public:
  HeldReply(WebKitScriptMessageReply* borrowed, JSCContext* context)
      : m_reply(ScriptMessageReplyPtr::ref(borrowed)), m_context(GObjectPtr<JSCContext>::ref(context)) {}

  // Fulfils the script's promise with this text.
  void answer(const std::string& text) const {
    GObjectPtr<JSCValue> value(jsc_value_new_string(m_context.get(), text.c_str()));
    webkit_script_message_reply_return_value(m_reply.get(), value.get());
  }

 private:
  ScriptMessageReplyPtr m_reply;
  GObjectPtr<JSCContext> m_context;
};

}  // namespace quarn::gtk
