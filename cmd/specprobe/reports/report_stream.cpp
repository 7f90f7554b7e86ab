/*
 * Reads a JSON report as SAX events of nlohmann::json and keeps only chosen members into a
 * StreamReport. ReportInput is the streambuf that feeds the reader in 64 KiB pieces, either from a
 * descriptor preceded by bytes already read or from a text. It ends the input when too many bytes
 * pass without a mark. Collector takes the events, marks the input at each one, tracks depth and
 * role, and writes top-level members and record fields through pointers into the report. parse
 * ties the two together, and the public functions differ in where the bytes come from and which
 * errors they return.
 */
#include "cmd/specprobe/reports/report_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <limits>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "cmd/specprobe/files/read_file.h"
#include "probekit/text/cut_text.h"

using probekit::Error;

namespace specprobe {

namespace {

using json = nlohmann::json;
using Kind = StreamValue::Kind;

// The bytes of a report, from a descriptor or a text, a piece at a time.
// The reader marks where each value starts; a stretch longer than the limit
// since the last mark reads as the end, so that the JSON reader never holds
// a giant text whole.
class ReportInput : public std::streambuf {
 public:
  // first holds bytes already taken from fd; they are delivered before anything is read from it.
  ReportInput(int fd, std::string first, size_t limit)
      : fd_(fd), first_(std::move(first)), limit_(limit) {}
  // Text mode: fd_ stays -1, which underflow uses to choose the text.
  ReportInput(std::string_view text, size_t limit) : text_(text), limit_(limit) {}

  // The stream offset of the next unread byte: with 131072 bytes delivered and 100 still unread,
  // the mark is 130972.
  void mark() { mark_ = delivered_ - static_cast<size_t>(egptr() - gptr()); }
  bool tooLong() const { return tooLong_; }
  int readErrno() const { return readErrno_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The check runs only when a piece is used up, so a stretch can pass the limit by up to one
    // piece before the input ends: with a 1 MiB limit, the input ends after 17 unmarked pieces.
    if (delivered_ - mark_ > limit_) {
      tooLong_ = true;
      return traits_type::eof();
    }
    char* begin;
    size_t n = 0;
    if (fd_ < 0) {
      // The inner min keeps the remainder from wrapping if taken_ ever passed the end.
      n = std::min(text_.size() - std::min(taken_, text_.size()), kPiece);
      // streambuf wants char*, but the get area is only read from.
      begin = const_cast<char*>(text_.data()) + taken_;  // never written
      taken_ += n;
    } else if (!first_.empty()) {
      // The first bytes are handed over once; clearing after the move makes sure they are not
      // handed over again.
      buf_ = std::move(first_);
      first_.clear();
      n = buf_.size();
      begin = buf_.data();
    } else {
      buf_.resize(kPiece);
      ssize_t got;
      do {
        got = ::read(fd_, buf_.data(), buf_.size());
      } while (got < 0 && errno == EINTR);
      // A read error other than EINTR is kept for readErrno and ends the input like end of file,
      // which the JSON reader sees as an early end.
      if (got < 0) readErrno_ = errno;
      n = got > 0 ? static_cast<size_t>(got) : 0;
      begin = buf_.data();
    }
    if (n == 0) return traits_type::eof();
    delivered_ += n;
    setg(begin, begin, begin + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr size_t kPiece = 65536;
  int fd_ = -1;
  std::string first_;
  std::string_view text_;
  size_t taken_ = 0;
  std::string buf_;
  size_t limit_;
  size_t delivered_ = 0;
  size_t mark_ = 0;
  bool tooLong_ = false;
  int readErrno_ = 0;
};

// Texts over kKeptReportText are cut with a note of how many bytes were dropped, e.g. "\n... (100
// more bytes not kept)\n" for 100 extra.
std::string cut(std::string&& text) {
  if (text.size() <= kKeptReportText) return std::move(text);
  return probekit::CutText(text, kKeptReportText, "\n... (", " more bytes not kept)\n");
}

// Where a container or value stands, by what holds it.
enum class Place { Root, Top, Element, Member, Deeper };

// The SAX events of the JSON reader, kept into a StreamReport. depth_ is the
// number of containers open around the event.
class Collector {
 public:
  // Each handler returns false to stop sax_parse; in_ and limits_ are held by reference and must
  // outlive the Collector.
  Collector(ReportInput& in, const StreamLimits& limits, StreamReport& out)
      : in_(in), limits_(limits), out_(out) {}

  bool null() {
    return value([](StreamValue& v) { v.kind = Kind::Null; });
  }
  bool boolean(bool b) {
    return value([&](StreamValue& v) {
      v.kind = Kind::Bool;
      v.boolean = b;
    });
  }
  bool number_integer(json::number_integer_t n) {
    return value([&](StreamValue& v) {
      // Negative integers are kept as Other, so a Count always holds 0 or more.
      v.kind = n >= 0 ? Kind::Count : Kind::Other;
      v.count = n;
    });
  }
  bool number_unsigned(json::number_unsigned_t n) {
    // Unsigned values above the largest int64_t become Other with count 0, e.g.
    // 18446744073709551615.
    const bool fits = n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return value([&](StreamValue& v) {
      v.kind = fits ? Kind::Count : Kind::Other;
      v.count = fits ? static_cast<int64_t>(n) : 0;
    });
  }
  bool number_float(json::number_float_t, const std::string&) {
    // Any float is Other, even one such as 1.0.
    return value([](StreamValue& v) { v.kind = Kind::Other; });
  }
  bool string(std::string& s) {
    // A word of a command line.
    if (depth_ == 2 && role_ == Role::Words) {
      StreamValue& words = *top_;
      // Words are appended only while the command line is unspoiled; once it is Other, further
      // strings are dropped.
      if (words.kind == Kind::Words) words.words.push_back(std::move(s));
      in_.mark();
      return true;
    }
    return value([&](StreamValue& v) {
      v.kind = Kind::String;
      v.text = cut(std::move(s));
    });
  }
  bool binary(json::binary_t&) {
    return value([](StreamValue& v) { v.kind = Kind::Other; });
  }

  bool start_object(size_t) { return open(/*array=*/false); }
  bool start_array(size_t) { return open(/*array=*/true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // At depth 1 the name picks the top-level slot, null for unknown names, so their values are read
  // past. At depth 3 it picks the field of the open record object; keys of nested objects match
  // neither.
  bool key(std::string& k) {
    in_.mark();
    if (depth_ == 1) top_ = topMember(k);
    if (depth_ == 3 && role_ == Role::Tests && record_) field_ = recordMember(*record_, k);
    return true;
  }

  bool parse_error(size_t, const std::string&, const json::exception& e) {
    // Only the first fault is kept.
    if (out_.fault.empty()) {
      // The reader's message may quote megabytes of the text it stopped at.
      out_.fault = "not JSON: " + probekit::CutText(e.what(), 300, "... (", " more bytes)");
      out_.faultOfJSON = true;
    }
    return false;
  }

 private:
  enum class Role { None, Tests, Words };

  Place place() const {
    if (depth_ == 0) return Place::Root;
    if (depth_ == 1) return Place::Top;
    if (depth_ == 2) return Place::Element;
    if (depth_ == 3) return Place::Member;
    return Place::Deeper;
  }

  // The value at the current place, or null when nothing keeps it.
  StreamValue* slot() {
    switch (place()) {
      case Place::Top:
        return top_;
      case Place::Member:
        return role_ == Role::Tests && record_ ? field_ : nullptr;
      case Place::Element:
        // Anything but a string among the words spoils the command line.
        if (role_ == Role::Words) {
          top_->kind = Kind::Other;
          top_->words.clear();
        }
        return nullptr;
      default:
        return nullptr;
    }
  }

  template <typename Fill>
  bool value(Fill fill) {
    in_.mark();
    // A scalar root leaves object false and keeps nothing.
    if (depth_ == 0) return true;  // a root that is no object
    if (depth_ == 2 && role_ == Role::Tests) {
      // An element that is no object: a record that is none.
      if (!addRecord()) return false;
      finishRecord();
      return true;
    }
    if (StreamValue* v = slot()) {
      *v = StreamValue();
      fill(*v);
    }
    return true;
  }

  bool open(bool array) {
    in_.mark();
    if (depth_ == 0) {
      // Only the root's kind is recorded at depth 0.
      out_.object = !array;
    } else if (depth_ == 1) {
      role_ = Role::None;
      if (top_) {
        *top_ = StreamValue();
        top_->kind = Kind::Other;
        if (array && top_ == &out_.tests) {
          role_ = Role::Tests;
          top_->kind = Kind::List;
          out_.records.clear();
          records_ = 0;
        } else if (array && (top_ == &out_.decoder || top_ == &out_.encoder)) {
          role_ = Role::Words;
          top_->kind = Kind::Words;
        }
      }
    } else if (depth_ == 2 && role_ == Role::Tests) {
      if (!addRecord()) return false;
      record_->object = !array;
      // An array record keeps object false, and with no record_ nothing inside it is read as a
      // field.
      if (array) record_ = nullptr;
    } else if (StreamValue* v = slot()) {
      *v = StreamValue();
      v->kind = Kind::Other;
    }
    // Incremented after handling, so depth_ counts the containers around the contents.
    ++depth_;
    return true;
  }

  bool close() {
    in_.mark();
    --depth_;
    // depth_ 1 after the decrement means a top-level member's container closed, ending its role.
    if (depth_ == 1) role_ = Role::None;
    // A record container closing at depth 2 is finished and, with each set, handed over.
    if (depth_ == 2 && role_ == Role::Tests) finishRecord();
    // No value is kept until the next top-level key chooses a slot.
    if (depth_ <= 1) top_ = nullptr;
    return true;
  }

  bool addRecord() {
    // records_ counts every record, handed over or kept: with records = 2, the third fails since 2
    // >= 2.
    if (records_++ >= limits_.records) {
      out_.fault = "it holds more than " + std::to_string(limits_.records) + " tests";
      out_.tooManyRecords = true;
      return false;
    }
    out_.records.emplace_back();
    record_ = &out_.records.back();
    field_ = nullptr;
    return true;
  }

  void finishRecord() {
    record_ = nullptr;
    field_ = nullptr;
    // With each set, the record goes to the callback and is dropped, so records stays empty.
    if (!limits_.each) return;
    limits_.each(out_.records.back());
    out_.records.pop_back();
  }

  // The member named k of a table of names, or null.
  template <size_t N>
  static StreamValue* named(const std::pair<const char*, StreamValue*> (&members)[N],
                            const std::string& k) {
    // A linear search; an unknown name gives null.
    for (const auto& [name, v] : members)
      if (k == name) return v;
    return nullptr;
  }

  StreamValue* topMember(const std::string& k) {
    StreamReport& r = out_;
    const std::pair<const char*, StreamValue*> members[] = {{"version", &r.version},
                                                            {"toml", &r.toml},
                                                            {"corpus", &r.corpus},
                                                            {"decoder", &r.decoder},
                                                            {"encoder", &r.encoder},
                                                            {"implementations", &r.implementations},
                                                            {"tests", &r.tests},
                                                            {"passed_valid", &r.passedValid},
                                                            {"passed_encoder", &r.passedEncoder},
                                                            {"passed_invalid", &r.passedInvalid},
                                                            {"failed_valid", &r.failedValid},
                                                            {"failed_encoder", &r.failedEncoder},
                                                            {"failed_invalid", &r.failedInvalid},
                                                            {"skipped", &r.skipped}};
    return named(members, k);
  }

  static StreamValue* recordMember(StreamRecord& rec, const std::string& k) {
    const std::pair<const char*, StreamValue*> members[] = {
        {"path", &rec.path},
        {"skipped", &rec.skipped},
        {"failure", &rec.failure},
        {"output", &rec.output},
        {"output_from_stderr", &rec.outputFromStderr},
        {"stderr", &rec.stderrText}};
    return named(members, k);
  }

  ReportInput& in_;
  const StreamLimits& limits_;
  StreamReport& out_;
  size_t depth_ = 0;
  size_t records_ = 0;  // read so far
  Role role_ = Role::None;
  StreamValue* top_ = nullptr;      // the top-level member being read, if kept
  StreamRecord* record_ = nullptr;  // the record being read, if an object
  StreamValue* field_ = nullptr;    // its member being read, if kept
};

// out is reset first, so one StreamReport can be reused across reads.
void parse(ReportInput& in, const StreamLimits& limits, StreamReport& out) {
  out = StreamReport();
  Collector collector(in, limits, out);
  std::istream stream(&in);
  json::sax_parse(stream, &collector);
  // The early end came from the limit and not from the text, so the JSON reader's message is
  // replaced. limits.value >> 20 rounds down to whole MiB: 8 << 20 shows 8.
  if (in.tooLong()) {
    out.fault = "a single value is longer than " + std::to_string(limits.value >> 20) + " MiB";
    out.faultOfJSON = false;
  }
}

}  // namespace

Error readReportStream(const std::string& path, const StreamLimits& limits, StreamReport& out) {
  out = StreamReport();
  int fd;
  std::string first;
  // openInput supplies the descriptor and any bytes it already read.
  if (Error err = openInput(path, fd, first)) return err;
  ReportInput in(fd, std::move(first), limits.value);
  parse(in, limits, out);
  ::close(fd);
  // A read error is returned as the error, while any fault stays in out.
  if (in.readErrno() != 0) return Error("read " + path + ": " + std::strerror(in.readErrno()));
  return Error();
}

// With no descriptor there is no read error; problems appear only as out.fault.
void parseReportStream(std::string_view text, const StreamLimits& limits, StreamReport& out) {
  ReportInput in(text, limits.value);
  parse(in, limits, out);
}

}  // namespace specprobe
