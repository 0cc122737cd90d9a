// Recording stand-ins for the text-entry controls' tests: a text widget that keeps what it is
// given, a data set of texts and integers with limits, and a form whose session records the
// commands it is sent (with what the data held at that moment).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pelo/creators.h"
#include "recorders.h"

namespace controltest {

// A text widget that keeps the last characters it was given.
class RecordingText : public PELOObject<pelotest::WidgetStandIn<IText>, RecordingText> {
 public:
  void SetText(const void* data, unsigned int bytes, TextEncoding encoding, ITextFormater*) override {
    sets++;
    lastBytes = bytes;
    shown.clear();
    if (encoding != TextEncodingUnicode) {
      shown = u"<not 16-bit>";
      return;
    }
    const auto* units = static_cast<const char16_t*>(data);
    for (unsigned int i = 0; i < bytes / 2; i++) shown.push_back(units[i]);
  }
  void AddCursorInfo(short, short, unsigned short, unsigned int) override {}
  void AddColorInfo(unsigned char, unsigned char, unsigned char, unsigned char) override {}
  void AddCharInfo(short, short, unsigned char, unsigned short) override {}
  void AddColorIndex(unsigned char) override {}
  void SetStartLine(int) override {}
  void SetScrollEnable(bool) override {}
  void SetScrollInterval(int, int) override {}
  void SetScrollSpeed(int, int) override {}
  void SetScrollWait(unsigned int) override {}
  IFont* GetFont() override { return nullptr; }
  unsigned int GetTotalLines() override { return 0; }
  unsigned int GetPageLines() override { return 0; }

  std::u16string shown;
  unsigned int lastBytes = 0;
  int sets = 0;
};

// Texts (16-bit, or bytes when a field is in `byteFields`) and integers by (item, field), with
// limits and a maximum length for every field. Text writes are logged as data(item,field)="text".
class TextDataSet : public TableDataSet {
 public:
  explicit TextDataSet(Log* log) : TableDataSet(log), log_(log) {}
  int GetMinValue(int, int) override { return min; }
  int GetMaxValue(int, int) override { return max; }
  int GetMaxLength(int, int) override { return maxLength; }
  const void* GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding) override {
    auto bytesFound = byteTexts.find({item, field});
    if (bytesFound != byteTexts.end()) {
      *bytes = static_cast<unsigned int>(bytesFound->second.size());
      *encoding = TextEncodingByte;
      return bytesFound->second.data();
    }
    const std::u16string& text = texts[{item, field}];
    *bytes = static_cast<unsigned int>(text.size() * 2);
    *encoding = TextEncodingUnicode;
    return text.c_str();
  }
  void SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding encoding) override {
    std::u16string text;
    if (encoding == TextEncodingUnicode) {
      text.assign(static_cast<const char16_t*>(data), bytes / 2);
    } else {
      for (unsigned int i = 0; i < bytes; i++) text.push_back(static_cast<const unsigned char*>(data)[i]);
    }
    log_->push_back("data(" + std::to_string(item) + "," + std::to_string(field) + ")=\"" + Narrow(text) + "\"");
    texts[{item, field}] = text;
  }
  unsigned short GetChar(int item, int field, unsigned int index) override {
    const std::u16string& text = texts[{item, field}];
    return index < text.size() ? text[index] : 0;
  }
  void SetChar(int item, int field, unsigned int index, unsigned short ch) override {
    std::u16string& text = texts[{item, field}];
    if (text.size() <= index) text.resize(index + 1, u' ');
    text[index] = ch;
    log_->push_back("char(" + std::to_string(item) + "," + std::to_string(field) + "," + std::to_string(index) +
                    ")=" + std::to_string(ch));
  }

  static std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
  }

  std::map<std::pair<int, int>, std::u16string> texts;
  std::map<std::pair<int, int>, std::string> byteTexts;
  int min = 0;
  int max = 999;
  int maxLength = 0;

 private:
  Log* log_;
};

// A session that logs the commands it is sent, each with what `describe` says of the moment.
class RecordingSession : public PELOObject<pelotest::SessionStandIn, RecordingSession> {
 public:
  explicit RecordingSession(Log* log) : log_(log) {}
  bool Command(ControlCommand command) override {
    std::string line = "session " + std::to_string(command & 0xFF);
    if (describe) line += " " + describe();
    log_->push_back(line);
    if (onCommand) return onCommand(command);
    return false;
  }
  std::function<std::string()> describe;
  std::function<bool(ControlCommand)> onCommand;

 private:
  Log* log_;
};

// A form whose session is the given one.
class SessionForm : public PELOObject<pelotest::FormStandIn, SessionForm> {
 public:
  explicit SessionForm(ISession* session) : session_(session) {}
  ISession* GetSession() override { return session_; }

 private:
  ISession* session_;
};

// The fixture of the text-entry controls' tests: a text data set on a slot and a binding, and a
// recording listener, text widget and session (through a form) for the controls it keeps.
class TextControls : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
  }
  IDataBinding* Binding(bool bound) { return bound ? static_cast<IDataBinding*>(binding) : nullptr; }
  // A new control of kind C: kept to the end of the test, in the form, shown.
  template <class C>
  C* Keep(IControl* control) {
    held.emplace_back(control);
    auto* kept = static_cast<C*>(control);
    kept->SetForm(form);
    kept->Show(true);
    return kept;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }

  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  PELOObjPtr<TextDataSet> data{new TextDataSet(&log)};
  PELOObjPtr<RecordingText> text{new RecordingText};
  PELOObjPtr<RecordingSession> session{new RecordingSession(&log)};
  PELOObjPtr<SessionForm> form{new SessionForm(session)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  std::vector<PELOObjPtr<IControl>> held;
};

}  // namespace controltest
