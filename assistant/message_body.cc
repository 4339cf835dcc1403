#include "assistant/message_body.h"

#include <json/reader.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::string_view kReplacement = "\\ufffd";
constexpr size_t kEscapeLength = 6;  // \uXXXX

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `pos`, or -1 when there is none.
int EscapedUnit(std::string_view json, size_t pos) {
  if (pos + kEscapeLength > json.size() || json[pos] != '\\' || json[pos + 1] != 'u')
    return -1;
  int unit = 0;
  for (size_t k = 2; k < kEscapeLength; ++k) {
    const int digit = HexValue(json[pos + k]);
    if (digit < 0)
      return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHigh(int unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(int unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<std::string> ReplaceUnpairedSurrogateEscapes(std::string_view json) {
  std::optional<std::string> mended;
  size_t pos = json.find('\\');
  while (pos != std::string_view::npos && pos + 1 < json.size()) {
    const int unit = EscapedUnit(json, pos);
    size_t next = pos + 2;  // any other escape: the backslash and the character after it
    if (IsHigh(unit) && IsLow(EscapedUnit(json, pos + kEscapeLength))) {
      next = pos + 2 * kEscapeLength;
    } else if (IsHigh(unit) || IsLow(unit)) {
      if (!mended)
        mended.emplace(json);
      mended->replace(pos, kEscapeLength, kReplacement);
      next = pos + kEscapeLength;
    } else if (unit >= 0) {
      next = pos + kEscapeLength;
    }
    pos = json.find('\\', next);
  }
  return mended;
}

namespace {

// Nesting deeper than this is left to jsoncpp, which has its own limit.
constexpr int kPlainDepthLimit = 256;

// The bytes that end a run of a string's bytes that are copied as they are: the closing
// quotation mark, the backslash of an escape and the control characters.
constexpr std::array<bool, 256> kEndsRun = [] {
  std::array<bool, 256> ends{};
  for (int c = 0; c < 0x20; ++c)
    ends[c] = true;
  ends['"'] = true;
  ends['\\'] = true;
  return ends;
}();

// A reader of plain JSON (what JSON.stringify writes) into the values jsoncpp would make
// of it. It gives up (false) on whatever it does not take exactly as jsoncpp does:
// fractions, exponents, integers beyond 64 bits, leading zeros, comments, raw control
// characters, unpaired surrogate escapes, deep nesting and anything after the value.
class PlainJsonReader {
 public:
  explicit PlainJsonReader(std::string_view text)
      : p_(text.data()), end_(text.data() + text.size()) {}

  bool ReadDocument(Json::Value& out) {
    SkipSpace();
    if (!ReadValue(out, 0))
      return false;
    SkipSpace();
    return p_ == end_;
  }

 private:
  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
      ++p_;
  }

  bool Literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  bool ReadValue(Json::Value& out, int depth) {
    if (p_ == end_ || depth > kPlainDepthLimit)
      return false;
    switch (*p_) {
      case '{':
        return ReadObject(out, depth);
      case '[':
        return ReadArray(out, depth);
      case '"': {
        std::string text;
        if (!ReadString(text))
          return false;
        out = Json::Value(text);
        return true;
      }
      case 't':
        out = Json::Value(true);
        return Literal("true");
      case 'f':
        out = Json::Value(false);
        return Literal("false");
      case 'n':
        out = Json::Value();
        return Literal("null");
      default:
        return ReadInteger(out);
    }
  }

  bool ReadObject(Json::Value& out, int depth) {
    ++p_;  // {
    out = Json::Value(Json::objectValue);
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      std::string name;
      if (p_ == end_ || *p_ != '"' || !ReadString(name))
        return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':')
        return false;
      ++p_;
      SkipSpace();
      // A later member of the same name replaces an earlier one, as in jsoncpp.
      if (!ReadValue(out[name], depth + 1))
        return false;
      SkipSpace();
      if (p_ == end_)
        return false;
      if (*p_++ == '}')
        return true;
      if (p_[-1] != ',')
        return false;
      SkipSpace();
    }
  }

  bool ReadArray(Json::Value& out, int depth) {
    ++p_;  // [
    out = Json::Value(Json::arrayValue);
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      if (!ReadValue(out.append(Json::Value()), depth + 1))
        return false;
      SkipSpace();
      if (p_ == end_)
        return false;
      if (*p_++ == ']')
        return true;
      if (p_[-1] != ',')
        return false;
      SkipSpace();
    }
  }

  // An integer without fraction or exponent, as jsoncpp stores it: a signed 64-bit value
  // when it fits, else an unsigned one.
  bool ReadInteger(Json::Value& out) {
    const bool negative = *p_ == '-';
    if (negative)
      ++p_;
    const char* digits = p_;
    uint64_t value = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      const unsigned digit = static_cast<unsigned>(*p_ - '0');
      if (value > (UINT64_MAX - digit) / 10)
        return false;
      value = value * 10 + digit;
      ++p_;
    }
    const size_t count = static_cast<size_t>(p_ - digits);
    if (count == 0 || (count > 1 && *digits == '0'))
      return false;
    if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E'))
      return false;
    constexpr uint64_t kMaxInt = static_cast<uint64_t>(INT64_MAX);
    if (negative) {
      if (value > kMaxInt + 1)
        return false;
      out = value == kMaxInt + 1 ? Json::Value(static_cast<Json::Int64>(INT64_MIN))
                                 : Json::Value(-static_cast<Json::Int64>(value));
    } else if (value <= kMaxInt) {
      out = Json::Value(static_cast<Json::Int64>(value));
    } else {
      out = Json::Value(static_cast<Json::UInt64>(value));
    }
    return true;
  }

  int Hex4() {
    if (end_ - p_ < 4)
      return -1;
    int unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = HexValue(p_[k]);
      if (digit < 0)
        return -1;
      unit = unit * 16 + digit;
    }
    p_ += 4;
    return unit;
  }

  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A string at p_ (its opening quotation mark); runs without escapes are copied whole.
  bool ReadString(std::string& out) {
    ++p_;  // "
    for (;;) {
      const char* run = p_;
      // Eight bytes at a time while none of them can end the run (a byte flagged here may
      // not end it; the bytes of that word are then looked at one by one).
      constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
      while (end_ - p_ >= 8) {
        uint64_t word;
        std::memcpy(&word, p_, 8);
        const uint64_t quote = word ^ (kOnes * '"'), backslash = word ^ (kOnes * '\\');
        const uint64_t flagged = (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                  ((word - kOnes * 0x20) & ~word)) &
                                 kHigh;
        if (flagged)
          break;
        p_ += 8;
      }
      while (p_ < end_ && !kEndsRun[static_cast<unsigned char>(*p_)])
        ++p_;
      out.append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20)
        return false;
      if (*p_++ == '"')
        return true;
      if (p_ == end_)
        return false;
      switch (*p_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const int unit = Hex4();
          if (unit < 0 || IsLow(unit))
            return false;
          uint32_t cp = static_cast<uint32_t>(unit);
          if (IsHigh(unit)) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
              return false;
            p_ += 2;
            const int low = Hex4();
            if (!IsLow(low))
              return false;
            cp = 0x10000 + ((cp & 0x3FF) << 10) + (static_cast<uint32_t>(low) & 0x3FF);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<Json::Value> ParsePlainJson(std::string_view json) {
  Json::Value value;
  if (!PlainJsonReader(json).ReadDocument(value))
    return std::nullopt;
  return value;
}

std::optional<Json::Value> ParseMessageBody(std::string_view json) {
  const std::optional<std::string> mended = ReplaceUnpairedSurrogateEscapes(json);
  const std::string_view text = mended ? std::string_view(*mended) : json;
  // What a web view hands over is plain JSON, read here without jsoncpp's cost for every
  // byte of a long text; anything else goes to jsoncpp as before.
  if (std::optional<Json::Value> plain = ParsePlainJson(text))
    return plain;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowSpecialFloats"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value body;
  std::string errors;
  try {
    // jsoncpp reports some faults, such as nesting beyond its stack limit, by throwing.
    if (!reader->parse(text.data(), text.data() + text.size(), &body, &errors))
      return std::nullopt;
  } catch (const Json::Exception&) {
    return std::nullopt;
  }
  return body;
}
