#pragma once
// HScript values: named, typed nodes (bool, int, float, string, group) forming a tree whose root
// group is a mesh's value table. Names are byte strings and compare byte for byte everywhere.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pondrel {

// The same codes are stored as 16-bit numbers in the scene file's value records.
enum class ValueType : std::uint32_t {
    None = 0,  // not a stored kind: "any kind" for hasValue, and the state of a value not yet set
    Bool = 257,
    NoPayload = 258,
    Int = 259,
    Float = 260,
    String = 261,
    Group = 262,
};

bool isStoredValueType(std::uint32_t code);

struct Value {
    ValueType kind = ValueType::None;
    std::string name;
    std::string text;          // String only
    std::uint32_t scalar = 0;  // Bool (low byte), Int (signed), Float (IEEE bits)
    std::vector<std::unique_ptr<Value>> children;  // Group only, in reading/adding order
    std::int32_t serialIndex = -1;  // record id of the scene file reader and writer

    Value() = default;
    Value(ValueType k, std::string n) : kind(k), name(std::move(n)) {}
    ~Value();
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    std::int32_t intValue() const;
    float floatValue() const;
    bool boolValue() const { return (scalar & 0xFF) != 0; }
    void setInt(std::int32_t v);
    void setFloat(float v);
    void setBool(bool v) { scalar = v ? 1 : 0; }

    std::unique_ptr<Value> clone() const;
};

// A mesh's value table is the root group of its tree.
using ValueTable = Value;

// Value trees deeper than this are refused by every reader: real tables nest a few levels, and
// the limit keeps the recursive walks (writing, destroying, printing) far from the stack's end.
constexpr int kMaxValueDepth = 256;

// Lookups. A null table or a value that is not a group behaves as an empty group; every lookup
// returns the first child, in order, whose name is byte-equal to the name asked for.
const Value* findValue(const Value* table, std::string_view name);
Value* findValue(Value* table, std::string_view name);
bool hasValue(const Value* table, std::string_view name, ValueType kind = ValueType::None);
bool isIntValue(const Value* table, std::string_view name, std::int32_t number);
bool isBoolValue(const Value* table, std::string_view name, bool flag);
bool isFloatValue(const Value* table, std::string_view name);
bool isStringValue(const Value* table, std::string_view name);
bool isStringValueEqual(const Value* table, std::string_view name, std::string_view text);
float getFloatValue(const Value* table, std::string_view name, float defaultValue);
std::string getStringValue(const Value* table, std::string_view name, std::string_view defaultValue);
std::string getClassName(const Value* table);

// Setters. They replace the kind and payload of the first namesake whatever its kind was and
// never add a second child of the same name. `group` must be a group.
Value& findOrAddValue(Value& group, std::string_view name);
void setIntValue(Value& group, std::string_view name, std::int32_t number);
void setFloatValue(Value& group, std::string_view name, float number);
void setStringValue(Value& group, std::string_view name, std::string_view text);

// Destroys the value and, for a group, all its descendants (children in order, then the group).
void destroyValue(std::unique_ptr<Value> value);

// Number of group levels from `value` down to its deepest descendant (a leaf has depth 1).
int valueDepth(const Value& value);

}  // namespace pondrel
