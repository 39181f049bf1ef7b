/*
 * Implements the Utils conversions between JSON values and tVariant records, the UTF-8/UTF-16
 * helpers they rely on, and CtVariant, the owning tVariant. String and blob buffers come from
 * std::malloc. They are released through tVariantClear with a memory manager built on std::malloc
 * and std::free, so allocation and release use the same C heap. NPVariantToVariant produces
 * records, and VariantToNPVariant reads them, bounding text reads by what the given memory manager
 * reports. The array helpers walk JSON arrays and record sequences position by position and
 * convert each element through those two functions.
 */
#include "utils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "addin_memory.h"
#include "date.h"
#include "sized_addin_memory.h"
#include "text_conversion.h"
#include "tvariant_buffers.h"
#include "utf_codec.h"

// ---- CtVariant

namespace {

// The host's memory manager hands the component blocks of the C heap; records are cleared
// through the same heap.
IMemoryManager* c_heap() {
    // A function-local static, built on first use and shared by every caller, host_heap included.
    static AddInMemory heap(std::malloc, std::free);
    return &heap;
}

// Copies `other` into the raw record `self`, duplicating the buffers that a record owns.
void copy_record(tVariant& self, const tVariant& other) {
    // The shallow copy brings over the type and lengths. The switch then gives the owned kinds
    // fresh buffers, so each record can be freed on its own.
    std::memcpy(static_cast<void*>(&self), &other, sizeof(tVariant));
    switch (other.vt) {
    case VTYPE_PSTR:
    case VTYPE_BLOB:
        if (other.pstrVal) {
            // One extra byte holds a terminator: strLen 3 allocates 4 bytes, copies 3 and writes 0
            // at index 3. A blob gets the extra byte too.
            char* buf = CheckAlloc(static_cast<char*>(std::malloc(size_t(other.strLen) + 1)));
            std::memcpy(buf, other.pstrVal, other.strLen);
            buf[other.strLen] = 0;
            self.pstrVal = buf;
        }
        break;
    case VTYPE_PWSTR:
        if (other.pwstrVal) {
            // Sizes are counted in UTF-16 units: wstrLen 5 gives 6 units, that is 12 bytes, and
            // the last unit is zeroed.
            const size_t units = size_t(other.wstrLen) + 1;
            uint16_t* buf = CheckAlloc(static_cast<uint16_t*>(std::malloc(units * sizeof(uint16_t))));
            std::memcpy(buf, other.pwstrVal, size_t(other.wstrLen) * sizeof(uint16_t));
            buf[other.wstrLen] = 0;
            self.pwstrVal = buf;
        }
        break;
    default:
        break;  // VTYPE_VARIANT: the record pointed to is not owned, the pointer is shared
    }
}

void make_empty(tVariant& var) { zero_record(var, VTYPE_EMPTY); }

}  // namespace

IMemoryManager* host_heap() { return c_heap(); }

CtVariant::CtVariant() { make_empty(*this); }

CtVariant::CtVariant(const CtVariant& other) : _tVariant() {
    make_empty(*this);
    copy_record(*this, other);
}

CtVariant::CtVariant(CtVariant&& other) noexcept : _tVariant() {
    // Takes the record over bit for bit, then empties `other` so its destructor does not free
    // buffers that now belong here.
    std::memcpy(static_cast<void*>(static_cast<tVariant*>(this)),
                static_cast<const tVariant*>(&other), sizeof(tVariant));
    make_empty(other);
}

CtVariant& CtVariant::operator=(const CtVariant& other) {
    if (this == &other) return *this;
    CtVariant copy(other);  // may throw; this record is unchanged then
    return *this = std::move(copy);
}

CtVariant& CtVariant::operator=(CtVariant&& other) noexcept {
    if (this == &other) return *this;
    // Releases this record's own buffers before taking over those of `other`. The self check above
    // stops a record from freeing what it is about to take.
    clear(this);
    std::memcpy(static_cast<void*>(static_cast<tVariant*>(this)),
                static_cast<const tVariant*>(&other), sizeof(tVariant));
    make_empty(other);
    return *this;
}

CtVariant::~CtVariant() { clear(this); }

// Clears through c_heap, so buffers from std::malloc go back through std::free.
void CtVariant::clear(tVariant* var) { tVariantClear(var, c_heap()); }

// ---- Utils: JSON helpers and texts

namespace {

void utf8_to_wide(const char* str, size_t len, UnicodeString& wstr, bool append) {
    // Without `append`, the target is emptied first, so the conversion writes into an empty
    // string.
    if (!append) wstr.clear();
    utf8_to_utf16_text(str, len, wstr);
}

void wide_to_utf8(const UnicodeChar* wstr, size_t len, std::string& str, bool append) {
    if (!append) str.clear();
    utf16_to_utf8_text(wstr, len, str);
}

}  // namespace

void Utils::initVariant(bool val, CNPVariant& variant) { variant = JsValue(val); }

void Utils::initVariant(int val, CNPVariant& variant) { variant = JsValue(val); }

void Utils::initVariant(double val, CNPVariant& variant) { variant = JsValue(val); }

void Utils::initVariant(CNPVariant& val, CNPVariant& variant) { variant = val; }

void Utils::initVariant(const UnicodeChar* val, size_t len, CNPVariant& variant) {
    std::string text;
    wide_to_utf8(val, len, text, false);
    variant = JsValue(text);
}

void Utils::initVariant(const UnicodeString& val, CNPVariant& variant) {
    initVariant(val.data(), val.size(), variant);
}

void Utils::copyStr(const char* src, std::string& dest, bool append) {
    if (!append) dest.clear();
    if (src) dest.append(src);
}

void Utils::copyStr(const std::string& src, std::string& dest, bool append) {
    if (append)
        dest.append(src);
    else
        dest = src;
}

void Utils::UTF8ToWide(const char* str, int strLen, UnicodeString& wstr, bool append) {
    // A non-positive length or a null text converts nothing. Only without `append` is `wstr`
    // emptied; strLen 0 with append keeps the old text.
    if (strLen <= 0 || !str) {
        if (!append) wstr.clear();
        return;
    }
    utf8_to_wide(str, size_t(strLen), wstr, append);
}

void Utils::UTF8ToWide(const char* str, UnicodeString& wstr, bool append) {
    // A null pointer is treated as an empty text instead of being measured with strlen.
    utf8_to_wide(str, str ? std::strlen(str) : 0, wstr, append);
}

void Utils::UTF8ToWide(const std::string& str, UnicodeString& wstr, bool append) {
    utf8_to_wide(str.data(), str.size(), wstr, append);
}

void Utils::wideToUTF8(const UnicodeChar* wstr, int wstrLen, std::string& str, bool append) {
    if (wstrLen <= 0 || !wstr) {
        if (!append) str.clear();
        return;
    }
    wide_to_utf8(wstr, size_t(wstrLen), str, append);
}

void Utils::wideToUTF8(const UnicodeChar* wstr, std::string& str, bool append) {
    wide_to_utf8(wstr, utf16_length(wstr), str, append);
}

void Utils::wideToUTF8(const UnicodeString& wstr, std::string& str, bool append) {
    wide_to_utf8(wstr.data(), wstr.size(), str, append);
}

// ---- Utils: values

namespace {

// Zero-fills the value part of a record (not cbElements) and sets its type.
void reset_value(tVariant& var, TYPEVAR vt) {
    // Zeroes every byte before cbElements. Value and length fields are reset, while cbElements
    // keeps its old value.
    std::memset(static_cast<void*>(&var), 0, offsetof(tVariant, cbElements));
    var.vt = vt;
}

}  // namespace

bool Utils::NPVariantToVariant(const CNPVariant& npVar, tVariant& tVar) {
    switch (js_kind(npVar)) {
    case eJsNull:
        reset_value(tVar, VTYPE_NULL);
        return true;
    case eJsInt:
        reset_value(tVar, VTYPE_I4);
        tVar.lVal = npVar.asInt();
        return true;
    case eJsReal:
        reset_value(tVar, VTYPE_R8);
        tVar.dblVal = js_number(npVar);
        return true;
    case eJsBool:
        reset_value(tVar, VTYPE_BOOL);
        tVar.bVal = npVar.asBool();
        return true;
    case eJsString: {
        const char* begin = nullptr;
        const char* end = nullptr;
        npVar.getString(&begin, &end);
        UnicodeString wide;
        utf8_to_wide(begin, size_t(end - begin), wide, false);
        // wstrLen is 32-bit, so a unit count of UINT32_MAX or more cannot be recorded and the
        // string is refused.
        if (wide.size() >= UINT32_MAX) return false;  // wstrLen cannot hold it
        // The terminator is copied too: 5 units take (5 + 1) × 2 = 12 bytes, and wstrLen records
        // 5.
        const size_t bytes = (wide.size() + 1) * sizeof(UnicodeChar);
        uint16_t* buf = CheckAlloc(static_cast<uint16_t*>(std::malloc(bytes)));
        std::memcpy(buf, wide.c_str(), bytes);
        // The reset happens after the allocation. If malloc fails, CheckAlloc throws and tVar is
        // left as it was.
        reset_value(tVar, VTYPE_PWSTR);
        tVar.pwstrVal = buf;
        tVar.wstrLen = uint32_t(wide.size());
        return true;
    }
    case eJsObject: {
        // An object without "date" succeeds without touching tVar. A fresh record therefore stays
        // VTYPE_EMPTY, which callers use to recognise this case.
        if (!npVar.isMember("date")) return true;
        Date date;
        try {
            // Date::fromJSON throws std::invalid_argument for a malformed date. That is mapped to
            // false, with tVar unchanged.
            date = Date::fromJSON(npVar["date"]);
        } catch (const std::invalid_argument&) {
            return false;  // not a date object, or a field that is not an int
        }
        reset_value(tVar, VTYPE_TM);
        tVar.tmVal = date.to_struct_tm();
        return true;
    }
    // Unsigned integers are refused rather than narrowed into VTYPE_I4.
    case eJsUInt:
    case eJsArray:
    default:
        return false;
    }
}

bool Utils::VariantToNPVariant(const tVariant& tVar, CNPVariant& npVar, IMemoryManager* memory) {
    switch (tVar.vt) {
    case VTYPE_TM:
        npVar = Date(tVar.tmVal).toJson();
        return true;
    case VTYPE_PSTR:
        // A null pstrVal becomes an empty string. Otherwise readable_text bounds the claimed
        // length by what `memory` allows, and the bytes pass through well_formed_utf8 before
        // becoming a JSON string.
        if (tVar.pstrVal)
            npVar = JsValue(well_formed_utf8(
                tVar.pstrVal, readable_text(memory, tVar.pstrVal, tVar.strLen)));
        else
            npVar = JsValue("");
        return true;
    case VTYPE_BOOL:
        npVar = JsValue(tVar.bVal);
        return true;
    case VTYPE_PWSTR: {
        std::string text;
        // The UTF-16 units are bounded by readable_text in the same way as VTYPE_PSTR before
        // conversion.
        wide_to_utf8(tVar.pwstrVal, readable_text(memory, tVar.pwstrVal, tVar.wstrLen), text,
                     false);
        npVar = JsValue(text);
        return true;
    }
    case VTYPE_EMPTY:
    case VTYPE_NULL:
        npVar = JsValue();
        return true;
    case VTYPE_I4:
        npVar = JsValue(Json::Int(tVar.lVal));
        return true;
    case VTYPE_INT:
        npVar = JsValue(Json::Int(tVar.intVal));
        return true;
    case VTYPE_UI4:
        npVar = JsValue(Json::UInt(tVar.ulVal));
        return true;
    case VTYPE_UINT:
        npVar = JsValue(Json::UInt(tVar.uintVal));
        return true;
    case VTYPE_R4:
        npVar = JsValue(double(tVar.fltVal));
        return true;
    case VTYPE_R8:
        npVar = JsValue(tVar.dblVal);
        return true;
    default:
        return false;
    }
}

void Utils::jsArrayTotVariantArray(CJSArray& jsArray, std::vector<CtVariant>& tVarArray) {
    if (!jsArray.isArray()) return;  // an object's members have no positions
    // Only positions present on both sides are written: 4 elements into 2 records convert elements
    // 0 and 1.
    const size_t n = std::min<size_t>(jsArray.size(), tVarArray.size());
    for (size_t i = 0; i < n; ++i) {
        // Convert into a fresh record: a refused element, or an object without "date", leaves
        // the record as it was; a converted one replaces it, releasing its old buffers.
        CtVariant converted;
        const CNPVariant element(jsArray[Json::ArrayIndex(i)]);
        // On a skip, the old record stays intact and the fresh one is simply destroyed at the end
        // of the iteration.
        if (!NPVariantToVariant(element, converted) || converted.vt == VTYPE_EMPTY) continue;
        // The move assignment releases the old record's buffers and takes over the new ones.
        tVarArray[i] = std::move(converted);
    }
}

void Utils::tVariantArrayTojsArray(const std::vector<CtVariant>& tVarArray, CJSArray& jsArray) {
    tVariantArrayTojsArray(tVarArray.data(), tVarArray.size(), jsArray);
}

void Utils::jsArrayTotVariantArray(const JsValue& jsArray, tVariant* records, size_t count) {
    if (!jsArray.isArray()) return;
    const size_t n = std::min<size_t>(jsArray.size(), count);
    // No copy is made: each element is viewed in place as a CNPVariant, which adds no fields to
    // JsValue. The conversion result is ignored.
    for (size_t i = 0; i < n; ++i) {
        // A refused element, or an object without "date", leaves the record empty.
        NPVariantToVariant(static_cast<const CNPVariant&>(jsArray[Json::ArrayIndex(i)]),
                           records[i]);
    }
}

void Utils::tVariantArrayTojsArray(const tVariant* records, size_t count, CJSArray& jsArray,
                                   IMemoryManager* memory) {
    for (size_t i = 0; i < count; ++i) {
        CNPVariant value;
        // A failed conversion leaves `value` null, so the array still gains one entry per record.
        VariantToNPVariant(records[i], value, memory);
        // set appends, so entries land in record order whatever index is passed.
        jsArray.set(int(i), value);
    }
}
