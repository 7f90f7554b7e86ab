#pragma once
// The generic TOML tree: what our reader produces, our writer consumes and the
// encoder comparison walks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace probekit::toml {

enum class Kind {
  Table,          // root document, [header], inline table, dotted-key table
  ArrayOfTables,  // [[header]]; elements are tables
  Array,          // inline array of any values
  String,
  Integer,
  Float,
  Boolean,
  Datetime,
};

enum class DatetimeKind { Offset, LocalDatetime, LocalDate, LocalTime };

// One of the four date-time kinds, with its fields as written. Local values
// are placed at UTC, so two local values with equal fields are the same point.
struct Datetime {
  DatetimeKind kind = DatetimeKind::Offset;
  int year = 0, month = 1, day = 1;  // a local time keeps 0000-01-01
  int hour = 0, minute = 0, second = 0;
  int nanosecond = 0;
  int offsetMinutes = 0;  // east of UTC; Offset kind only
  bool offsetZ = false;   // written as "Z" (rendered with the zone name UTC)

  // Nanoseconds since 1970-01-01T00:00:00Z of the point this value denotes.
  // Exact over the whole range of years 0000-9999 (needs 128 bits).
  __int128 unixNanos() const;
};

class Value {
 public:
  using Table = std::map<std::string, Value>;
  using Array = std::vector<Value>;

  Value() : kind_(Kind::Table) {}
  static Value table() { return Value(Kind::Table); }
  static Value arrayOfTables() { return Value(Kind::ArrayOfTables); }
  static Value array() { return Value(Kind::Array); }
  static Value string(std::string s);
  static Value integer(int64_t i);
  // An integer beyond 64 bits, as its exact decimal text ("-" and digits),
  // which the reader keeps only when asked (ReadOptions::wideIntegers).
  static Value wideInteger(std::string decimal);
  static Value floating(double f);
  static Value boolean(bool b);
  static Value datetime(const Datetime& d);

  Kind kind() const { return kind_; }
  bool isTable() const { return kind_ == Kind::Table; }
  bool isArrayOfTables() const { return kind_ == Kind::ArrayOfTables; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isScalar() const { return kind_ >= Kind::String; }

  // Valid for Table.
  Table& members() { return table_; }
  const Table& members() const { return table_; }
  // Valid for Array and ArrayOfTables.
  Array& elements() { return array_; }
  const Array& elements() const { return array_; }

  const std::string& asString() const { return str_; }
  int64_t asInteger() const { return int_; }  // 0 for a wide integer
  bool isWideInteger() const { return kind_ == Kind::Integer && !str_.empty(); }
  // The decimal text of any integer.
  std::string integerText() const { return isWideInteger() ? str_ : std::to_string(int_); }
  double asFloat() const { return float_; }
  bool asBoolean() const { return bool_; }
  const Datetime& asDatetime() const { return dt_; }

 private:
  explicit Value(Kind k) : kind_(k) {}
  Kind kind_;
  Table table_;
  Array array_;
  std::string str_;
  int64_t int_ = 0;
  double float_ = 0;
  bool bool_ = false;
  Datetime dt_;
};

// The type name used in messages: "table", "array of tables", "array",
// "string", "integer", "float", "bool", "datetime".
const char* kindName(Kind k);

}  // namespace probekit::toml
