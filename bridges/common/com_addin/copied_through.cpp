/*
 * Follows a VARIANT's chain of VT_BYREF | VT_VARIANT references to its end and copies that value
 * with VariantCopyInd into the target. The copy then holds what the source referred to.
 * copy_list_element does the same for one element of a VARIANT list.
 */
#include "copied_through.h"

#include <oleauto.h>

#include "value_depth.h"
#include "variant_list.h"

namespace com_addin {

namespace {

// The value a chain of VT_BYREF | VT_VARIANT ends at; null when it ends nowhere.
const VARIANT* chain_end(const VARIANT* value) {
    for (int depth = 0; value != nullptr && value->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        // At most kMaxValueDepth links are followed, so a chain that loops back on itself ends as
        // null.
        if (depth >= kMaxValueDepth) return nullptr;
        value = value->pvarVal;
    }
    return value;
}

}  // namespace

HRESULT copy_through(VARIANT* target, const VARIANT* source) {
    HRESULT hr = VariantClear(target);
    if (FAILED(hr)) return hr;
    const VARIANT* end = chain_end(source);
    if (end == nullptr) return E_INVALIDARG;
    hr = VariantCopyInd(target, const_cast<VARIANT*>(end));
    // A failed copy leaves the target VT_EMPTY.
    if (FAILED(hr)) VariantInit(target);
    return hr;
}

HRESULT copy_list_element(SAFEARRAY* list, LONG index, VARIANT* target) {
    void* element = nullptr;
    const HRESULT found =
        is_variant_list(list) ? SafeArrayPtrOfIndex(list, &index, &element) : E_INVALIDARG;
    if (FAILED(found)) {
        VariantClear(target);
        return found;
    }
    return copy_through(target, static_cast<const VARIANT*>(element));
}

}  // namespace com_addin
