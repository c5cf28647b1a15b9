/*
 * Holds the operations on a tree of named values. Lookups go through findValue, a linear scan of
 * one group's direct children, and the typed tests and getters add a kind check to its result
 * without converting between kinds. The setters go through resetForKind, which finds or appends
 * the child and empties it before the new payload is stored. A parent owns its children, so
 * pointers and references from these functions last only as long as the node stays in its tree.
 */
#include "values/Value.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pondrel {

bool isStoredValueType(std::uint32_t code)
{
    // Relies on the stored codes being consecutive, 257 to 262; None (0) is refused.
    return code >= static_cast<std::uint32_t>(ValueType::Bool) &&
           code <= static_cast<std::uint32_t>(ValueType::Group);
}

Value::~Value()
{
    // Children go first, in order, each with its own subtree.
    for (auto& child : children)
        child.reset();
}

std::int32_t Value::intValue() const { return static_cast<std::int32_t>(scalar); }

float Value::floatValue() const { return std::bit_cast<float>(scalar); }

void Value::setInt(std::int32_t v) { scalar = static_cast<std::uint32_t>(v); }

void Value::setFloat(float v) { scalar = std::bit_cast<std::uint32_t>(v); }

std::unique_ptr<Value> Value::clone() const
{
    auto copy = std::make_unique<Value>(kind, name);
    copy->text = text;
    copy->scalar = scalar;
    // The copy carries the same record id as its source, at each level of the tree.
    copy->serialIndex = serialIndex;
    copy->children.reserve(children.size());
    for (const auto& child : children)
        copy->children.push_back(child->clone());
    return copy;
}

const Value* findValue(const Value* table, std::string_view name)
{
    if (table == nullptr || table->kind != ValueType::Group)
        return nullptr;
    for (const auto& child : table->children) {
        if (child->name == name)
            return child.get();
    }
    return nullptr;
}

Value* findValue(Value* table, std::string_view name)
{
    return const_cast<Value*>(findValue(static_cast<const Value*>(table), name));
}

bool hasValue(const Value* table, std::string_view name, ValueType kind)
{
    const Value* v = findValue(table, name);
    return v != nullptr && (kind == ValueType::None || v->kind == kind);
}

bool isIntValue(const Value* table, std::string_view name, std::int32_t number)
{
    const Value* v = findValue(table, name);
    return v != nullptr && v->kind == ValueType::Int && v->intValue() == number;
}

bool isBoolValue(const Value* table, std::string_view name, bool flag)
{
    const Value* v = findValue(table, name);
    // Stricter than boolValue(): a low byte of 2 reads as true there but matches neither flag
    // here. Higher bytes are ignored.
    return v != nullptr && v->kind == ValueType::Bool && (v->scalar & 0xFF) == (flag ? 1u : 0u);
}

bool isFloatValue(const Value* table, std::string_view name)
{
    return hasValue(table, name, ValueType::Float);
}

bool isStringValue(const Value* table, std::string_view name)
{
    return hasValue(table, name, ValueType::String);
}

bool isStringValueEqual(const Value* table, std::string_view name, std::string_view text)
{
    const Value* v = findValue(table, name);
    return v != nullptr && v->kind == ValueType::String && v->text == text;
}

float getFloatValue(const Value* table, std::string_view name, float defaultValue)
{
    const Value* v = findValue(table, name);
    // An Int is not converted: asking for a child holding Int 3 gives `defaultValue`.
    return (v != nullptr && v->kind == ValueType::Float) ? v->floatValue() : defaultValue;
}

std::string getStringValue(const Value* table, std::string_view name, std::string_view defaultValue)
{
    const Value* v = findValue(table, name);
    return (v != nullptr && v->kind == ValueType::String) ? v->text : std::string(defaultValue);
}

std::string getClassName(const Value* table) { return getStringValue(table, "Class", ""); }

Value& findOrAddValue(Value& group, std::string_view name)
{
    // findValue finds nothing in a node that is not a Group, so on such a node each call would
    // append another child.
    if (Value* existing = findValue(&group, name))
        return *existing;
    group.children.push_back(std::make_unique<Value>(ValueType::None, std::string(name)));
    return *group.children.back();
}

// A setter turns any namesake into the new kind, so the payload of its old kind goes.
static Value& resetForKind(Value& group, std::string_view name, ValueType kind)
{
    // The name, the position among the siblings and serialIndex survive; pointers to the old
    // children do not.
    Value& v = findOrAddValue(group, name);
    v.kind = kind;
    v.text.clear();
    v.scalar = 0;
    v.children.clear();
    return v;
}

void setIntValue(Value& group, std::string_view name, std::int32_t number)
{
    resetForKind(group, name, ValueType::Int).setInt(number);
}

void setFloatValue(Value& group, std::string_view name, float number)
{
    resetForKind(group, name, ValueType::Float).setFloat(number);
}

void setStringValue(Value& group, std::string_view name, std::string_view text)
{
    // The right side is evaluated first, so `text` is copied before the old string is cleared and
    // may be a view of it.
    resetForKind(group, name, ValueType::String).text = std::string(text);
}

void destroyValue(std::unique_ptr<Value> value) { value.reset(); }

int valueDepth(const Value& value)
{
    int deepest = 0;
    for (const auto& child : value.children)
        deepest = std::max(deepest, valueDepth(*child));
    // A leaf gives 0 + 1 = 1; a group holding a group holding an int gives 3.
    return deepest + 1;
}

}  // namespace pondrel
