/*
 * Implements CNPVariant and CJSArray as thin layers over the JSON value: every constructor and
 * assignment ends in a JsValue assignment, and the to* conversions check the value's kind before
 * reading it, throwing conversion_error otherwise. UTF-16 input becomes UTF-8 text on
 * construction, and toUnicodeString turns it back. toObject resolves a "cls_id" member through a
 * process-wide function pointer that set_object_lookup installs, so the object model must install
 * it before objects can be resolved. json_read wraps the JSON reader so that its exceptions come
 * back as a false result.
 */
#include "js_value.h"

#include <atomic>

#include <json/reader.h>
#include <json/writer.h>

#include "text_conversion.h"
#include "utf_codec.h"

namespace {

// Atomic so that a look-up installed on one thread is read whole by toObject on another. It stays
// null until set_object_lookup runs, and toObject answers null until then.
std::atomic<ObjectLookup> g_objectLookup{nullptr};

// Converts `len` UTF-16 units into a fresh UTF-8 string and wraps it as a JSON string. Both UTF-16
// constructors use it.
JsValue utf16_value(const UnicodeChar* str, size_t len) {
    std::string text;
    utf16_to_utf8_text(str, len, text);
    return JsValue(text);
}

}  // namespace

// ---- CNPVariant

CNPVariant::CNPVariant(bool val) : JsValue(val) {}
CNPVariant::CNPVariant(int val) : JsValue(val) {}
CNPVariant::CNPVariant(double val) : JsValue(val) {}
CNPVariant::CNPVariant(const char* str, int /*len*/) : JsValue(str ? str : "") {}
CNPVariant::CNPVariant(const UnicodeChar* str) : JsValue(utf16_value(str, utf16_length(str))) {}
CNPVariant::CNPVariant(const UnicodeString& str) : JsValue(utf16_value(str.data(), str.size())) {}
CNPVariant::CNPVariant(CNPVariant* val) : JsValue(val ? JsValue(*val) : JsValue()) {}
CNPVariant::CNPVariant(const JsValue& val) : JsValue(val) {}
CNPVariant::CNPVariant(const CNPVariant& val) : JsValue(val) {}

CNPVariant& CNPVariant::operator=(const CNPVariant& val) {
    copy(*this, val);
    return *this;
}

CNPVariant& CNPVariant::operator=(const JsValue& val) {
    copy(*this, val);
    return *this;
}

void CNPVariant::init(const JsValue& val) { copy(*this, val); }

void CNPVariant::init(const JsValue* val) {
    if (val)
        copy(*this, *val);
    else
        copy(*this, JsValue());
}

void CNPVariant::copy(JsValue& dest) const { copy(dest, *this); }

void CNPVariant::copy(JsValue* dest) const {
    if (dest) copy(*dest, *this);
}

void CNPVariant::copy(JsValue& dest, const JsValue& src) {
    if (&dest == &src) return;
    static_cast<JsValue&>(dest) = src;
}

bool CNPVariant::toBool() const {
    switch (js_kind(*this)) {
    case eJsBool:
        return asBool();
    case eJsInt:
        return asInt() != 0;
    default:
        throw conversion_error();
    }
}

int CNPVariant::toInt() const {
    const JsKind kind = js_kind(*this);
    int32_t n;
    // Only integers and reals are accepted, and js_to_int32 must also succeed. A real beyond the
    // int32 range therefore throws instead of wrapping.
    if ((kind == eJsInt || kind == eJsReal) && js_to_int32(*this, n)) return n;
    throw conversion_error();  // also a real outside the int range
}

double CNPVariant::toDouble() const {
    switch (js_kind(*this)) {
    case eJsInt:
    case eJsReal:
        return js_number(*this);
    default:
        throw conversion_error();
    }
}

std::string CNPVariant::toString() const {
    if (!isString()) throw conversion_error();
    return asString();
}

UnicodeString CNPVariant::toUnicodeString() const {
    if (!isString()) throw conversion_error();
    const char* begin = nullptr;
    const char* end = nullptr;
    UnicodeString result;
    // getString hands over the UTF-8 bytes as a [begin, end) range. When it reports no string
    // data, the result stays empty.
    if (getString(&begin, &end)) utf8_to_utf16_text(begin, size_t(end - begin), result);
    return result;
}

ScriptableClassBase* CNPVariant::toObject() const {
    // Null passes this kind test but has no members, so it reaches the nullptr return on the next
    // check.
    if (!isObject() && !isNull()) throw conversion_error();
    if (!isMember("cls_id")) return nullptr;
    int32_t id;
    // A "cls_id" that does not fit an int32 is a conversion error, not a missing object.
    if (!js_to_int32((*this)["cls_id"], id)) throw conversion_error();
    const ObjectLookup lookup = g_objectLookup.load();
    if (!lookup) return nullptr;
    const JsValue* properties = nullptr;
    if (isMember("properties")) {
        const JsValue& p = (*this)["properties"];
        // Only an array or a null "properties" reaches the look-up. Any other kind is passed as a
        // null pointer, the same as an absent member.
        if (p.isArray() || p.isNull()) properties = &p;
    }
    return lookup(cls_id(id), properties);
}

void set_object_lookup(ObjectLookup lookup) { g_objectLookup.store(lookup); }

// ---- CJSArray

CJSArray::CJSArray() : JsValue(Json::arrayValue) {}
CJSArray::CJSArray(const CNPVariant& val) : JsValue(val) {}
CJSArray::CJSArray(const JsValue& val) : JsValue(val) {}
CJSArray::CJSArray(const CJSArray& val) : JsValue(val) {}

CJSArray& CJSArray::operator=(const CJSArray& val) {
    CNPVariant::copy(*this, val);
    return *this;
}

CJSArray& CJSArray::operator=(const JsValue& val) {
    CNPVariant::copy(*this, val);
    return *this;
}

int CJSArray::length() const {
    if (!isArray() && !isObject()) return 0;
    const Json::ArrayIndex n = size();
    // Clamps to the int range: a size above INT32_MAX reports INT32_MAX instead of turning
    // negative.
    return n > Json::ArrayIndex(INT32_MAX) ? INT32_MAX : int(n);
}

void CJSArray::get(int index, CNPVariant& value) const {
    // A negative or past-the-end index, or a value that is not an array, gives null rather than
    // throwing.
    if (isArray() && index >= 0 && Json::ArrayIndex(index) < size())
        value = (*this)[Json::ArrayIndex(index)];
    else
        value = JsValue();
}

void CJSArray::set(int /*index*/, const CNPVariant& value) {
    if (!isArray() && !isNull()) return;  // append is defined for arrays (null becomes one)
    // The index is ignored and the value is appended. Callers must therefore set indexes 0, 1, 2
    // and so on, in sequence.
    append(value);
}

// ---- JSON text

bool json_read(const char* text, size_t len, JsValue& out, bool* tooDeep) {
    // Both outputs are reset first, so a false return never leaves data from an earlier call.
    if (tooDeep != nullptr) *tooDeep = false;
    out = JsValue();
    if (!text) return false;
    Json::Reader reader;  // default features: comments allowed, any top-level value
    try {
        // The final false tells the reader not to collect comments into the parsed values.
        return reader.parse(text, text + len, out, false);
    } catch (const Json::Exception&) {
        // The reader throws where it runs out of nesting. Every value it made is whole at
        // that point (a member or element is complete before the reader goes into it), so what
        // it built is kept as for any other fault: the deep value ends in a null.
        if (tooDeep != nullptr) *tooDeep = true;
        return false;
    }
}
