/*
 * Shows a chat window. InitWindow sets the caption from title and finds the entry box and the
 * rich-text log. Both the send button and Return in the entry box call SendChatLine, which appends
 * the line to the log under the own number and the local time, then clears the box. The object
 * deletes itself once its window is gone.
 */
#include "ui/dialogs/qv_dialog.h"

#include "storage/call_log.h"

QVDialog::QVDialog() = default;
QVDialog::~QVDialog() = default;

std::u16string QVDialog::GetWindowClassName() const { return u"QVDialog"; }
std::u16string QVDialog::GetSkinFolder() { return u"Skins/"; }
std::u16string QVDialog::GetSkinFile() { return u"QVDialog.xml"; }
const char16_t* QVDialog::GetItemText(tk::CControlUI*, int, int) { return nullptr; }

void QVDialog::OnFinalMessage(tk::HWND) { delete this; }

void QVDialog::InitWindow() {
  if (tk::CControlUI* caption = m_PaintManager.FindControl(u"mainTitle")) caption->SetText(title);
  wordEdit = m_PaintManager.FindControl(u"wordEdit");
  chatContent = m_PaintManager.Find<tk::CRichEditUI>(u"chatContent");
}

void QVDialog::Notify(tk::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::u16string& name = msg.pSender->GetName();
  if (msg.sType == tk::kNotifyClick) {
    if (name == u"closebtn" || name == u"closeBtn2") {
      Close(1);
    } else if (HandleSizeButton(name)) {
    } else if (name == u"sendChatContentBtn") {
      SendChatLine();
    }
  } else if (msg.sType == tk::kNotifyReturn && name == u"wordEdit") {
    // Return in the entry box sends, as the send button does.
    SendChatLine();
  }
}

void QVDialog::SendChatLine() {
  if (wordEdit == nullptr) return;
  const std::u16string message = wordEdit->GetText();
  // An empty box sends nothing and leaves the log unchanged.
  if (message.empty()) return;
  if (chatContent != nullptr) {
    // Each entry takes two lines: a header with the number and time, then the message itself.
    chatContent->AppendText(ownPhone + u"   " + qv::LocalTimeText() + u"\n" + message + u"\n", false);
    // The vertical position is 22 times the line count; for example, a log of 10 lines scrolls to
    // 220, keeping the newest text in view.
    chatContent->SetScrollPos(tk::Size{0, 22 * chatContent->GetLineCount()});
  }
  wordEdit->SetText(u"");
}
