#pragma once
// Values that a COM add-in hands back (a call's result, the elements of its parameter list)
// may hold references: to another element of the same list, which goes when the bridge
// destroys the list, or into the add-in's own memory. Every bridge reads such a value through
// here, while the list still lives, into a copy that holds what it refers to.

#include <oaidl.h>
#include <windows.h>

namespace com_addin {

// `target` (initialised; cleared first) receives `source` with its references followed: a
// chain of VT_BYREF | VT_VARIANT, then VariantCopyInd of the value it ends at. A chain that
// ends nowhere (a null reference, or one deeper than any bridge follows) gives VT_EMPTY and
// a failure.
HRESULT copy_through(VARIANT* target, const VARIANT* source);

// Element `index` of a one-dimensional list of VARIANTs (is_variant_list), copied through;
// VT_EMPTY and a failure when the list has no such element.
HRESULT copy_list_element(SAFEARRAY* list, LONG index, VARIANT* target);

}  // namespace com_addin
