// A line sink that keeps what it is given, for reading back in tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/line_sink.h"

namespace norvel::testing {

class StringSink : public LineSink {
 public:
  const std::string& Text() {
    Flush();
    return text_;
  }

 protected:
  void Drain(std::string_view bytes) override { text_.append(bytes); }

 private:
  std::string text_;
};

}  // namespace norvel::testing
