// Conversions between OLE Automation VARIANTs and the host's JSON values, for COM add-ins.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "copied_through.h"
#include "text_conversion.h"
#include "utils.h"
#include "value_depth.h"

namespace {

// Recursive worker behind VariantToNPVariant. `depth` grows only on by-reference hops and stops at
// kMaxValueDepth, returning false instead of following a cycle.
bool variant_to_json(const VARIANT& value, CNPVariant& out, int depth) {
    switch (value.vt) {
        case VT_BSTR: {
            std::string text;
            // A null BSTR counts as an empty string. SysStringLen reads the length prefix, so the
            // text is not scanned for its end here.
            const UINT units = value.bstrVal != nullptr ? ::SysStringLen(value.bstrVal) : 0;
            // Passing false makes the call replace `text` instead of appending to it. A zero
            // length leaves it empty.
            Utils::wideToUTF8(reinterpret_cast<const UnicodeChar*>(value.bstrVal),
                              static_cast<int>(units), text, false);
            out = CNPVariant(JsValue(text));
            return true;
        }
        case VT_BOOL:
            // Any non-zero boolVal reads as true, so both VARIANT_TRUE and the host's 1 become
            // true.
            out = CNPVariant(value.boolVal != 0);
            return true;
        case VT_BYREF | VT_VARIANT:
            // A chain of references that refers back to itself must not recurse without end.
            if (value.pvarVal == nullptr || depth >= kMaxValueDepth) return false;
            return variant_to_json(*value.pvarVal, out, depth + 1);
        default:
            // Every kind not handled above is decided by the shared table of plain numbers and
            // null.
            return Utils::VariantToNPVariantShared(value, out);
    }
}

// The number of elements along the first dimension; 0 for no array.
LONG element_count(SAFEARRAY* array) {
    // A null pointer or an array without dimensions has no elements. Only the first dimension is
    // counted.
    if (array == nullptr || ::SafeArrayGetDim(array) < 1) return 0;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(::SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(::SafeArrayGetUBound(array, 1, &upper))) {
        return 0;
    }
    // The bounds are inclusive: lower 1 and upper 3 give 3 elements. An upper bound below the
    // lower one, as in lower 0 and upper -1, gives 0.
    return upper >= lower ? upper - lower + 1 : 0;
}

}  // namespace

bool Utils::VariantToNPVariant(const VARIANT& value, CNPVariant& out) {
    return variant_to_json(value, out, 0);
}

// The kinds of the VARIANT that carry plain numbers. Each is read from its own member: a
// VT_I1 is one signed byte, a VT_UI4 unsigned, a VT_I8 all 64 bits.
bool Utils::VariantToNPVariantShared(const VARIANT& value, CNPVariant& out) {
    switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL: out = CNPVariant(); return true;
        // Json::Int, Json::UInt and Json::Int64 choose JSON's signed, unsigned and 64-bit integer
        // kinds explicitly, so each value keeps its sign and width.
        case VT_I4: out = CNPVariant(JsValue(Json::Int(value.lVal))); return true;
        case VT_R4: out = CNPVariant(static_cast<double>(value.fltVal)); return true;
        case VT_R8: out = CNPVariant(value.dblVal); return true;
        case VT_I1: out = CNPVariant(JsValue(Json::Int(value.cVal))); return true;
        case VT_UI4: out = CNPVariant(JsValue(Json::UInt(value.ulVal))); return true;
        case VT_I8: out = CNPVariant(JsValue(Json::Int64(value.llVal))); return true;
        default: return false;
    }
}

bool Utils::NPVariantToVariant(const CNPVariant& value, VARIANT& out) {
    // Only strings need a BSTR allocation; every other kind goes to the shared table.
    if (js_kind(value) != eJsString) return NPVariantToVariantShared(value, out);
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    UnicodeString wide;
    utf8_to_utf16_text(begin, static_cast<size_t>(end - begin), wide);
    // SysAllocStringLen takes a UINT count. A unit count whose byte size would exceed 32 bits is
    // refused as an allocation failure.
    if (wide.size() > UINT32_MAX / sizeof(UnicodeChar)) throw std::bad_alloc();
    BSTR text = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                    static_cast<UINT>(wide.size()));
    // A failed allocation throws before `out` is touched. Only once the new BSTR exists is the old
    // content released.
    if (text == nullptr) throw std::bad_alloc();
    ::VariantClear(&out);
    out.vt = VT_BSTR;
    out.bstrVal = text;
    return true;
}

bool Utils::NPVariantToVariantShared(const CNPVariant& value, VARIANT& out) {
    // Each converted case releases what `out` held before writing the new type, so `out` must
    // start initialised. An unconverted kind returns false and leaves it alone.
    switch (js_kind(value)) {
        case eJsNull:
            ::VariantClear(&out);
            out.vt = VT_NULL;
            return true;
        case eJsInt:
            ::VariantClear(&out);
            out.vt = VT_I4;
            out.lVal = value.asInt();
            return true;
        case eJsReal:
            ::VariantClear(&out);
            out.vt = VT_R8;
            out.dblVal = js_number(value);
            return true;
        case eJsBool:
            ::VariantClear(&out);
            out.vt = VT_BOOL;
            out.boolVal = value.asBool() ? 1 : 0;
            return true;
        default:
            return false;
    }
}

// An object's members count as its elements, in the order of their names.
void Utils::jsArrayToSafeArray(const CNPVariant& array, SAFEARRAY* target) {
    // At most min(slots, elements) entries are written. With 3 slots and 5 elements, elements 3
    // and 4 are dropped. With 5 slots and 3 elements, slots 3 and 4 keep their contents.
    const LONG slots = element_count(target);
    const bool hasElements = array.isArray() || array.isObject();
    const Json::ArrayIndex n = hasElements ? array.size() : 0;
    std::vector<std::string> members;
    // getMemberNames returns the names in order, so an object's members fill the slots in that
    // name order.
    if (array.isObject()) members = array.getMemberNames();
    for (LONG i = 0; i < slots && static_cast<Json::ArrayIndex>(i) < n; ++i) {
        const JsValue& element = array.isObject() ? array[members[static_cast<size_t>(i)]]
                                                  : array[static_cast<Json::ArrayIndex>(i)];
        VARIANT converted;
        ::VariantInit(&converted);
        // A kind that cannot be converted is stored as VT_EMPTY rather than skipped, so the slot
        // is always overwritten.
        if (!NPVariantToVariant(CNPVariant(element), converted)) converted.vt = VT_EMPTY;
        // SafeArrayPutElement stores a copy of the VARIANT, so the local one is cleared right
        // afterwards to free any BSTR it holds.
        LONG index = i;
        ::SafeArrayPutElement(target, &index, &converted);
        ::VariantClear(&converted);
    }
}

void Utils::SafeArrayTojsArray(SAFEARRAY* source, CNPVariant& array) {
    const LONG count = element_count(source);
    // Elements are appended, so anything already in `array` stays in front of them.
    for (LONG i = 0; i < count; ++i) {
        VARIANT element;
        ::VariantInit(&element);
        LONG index = i;
        // Copied through while the array lives: an element may refer to another one.
        com_addin::copy_list_element(source, index, &element);
        CNPVariant value;
        // A failed conversion appends null, which keeps the positions aligned with the source.
        if (!VariantToNPVariant(element, value)) value = CNPVariant();
        array.append(value);
        ::VariantClear(&element);
    }
}

UnicodeString makeProgId(const UnicodeString& className) {
    // A zero-terminated UTF-16 literal, so the UnicodeString constructor reads it up to the
    // terminator.
    static const UnicodeChar kPrefix[] = {'A', 'd', 'd', 'I', 'n', '.', 0};
    return UnicodeString(kPrefix) + className;
}
