/*
 * A pure virtual interface with a static IID: callers ask HasMoreElements, then GetNext for each
 * element, each answering through its out-parameter and returning an nsresult.
 */
#pragma once
// nsISimpleEnumerator: walks a collection once.

#include "nsISupports.h"

#define NS_ISIMPLEENUMERATOR_IID \
    { 0xd1899240, 0xf9d2, 0x11d2, { 0xbd, 0xd6, 0x00, 0x00, 0x64, 0x65, 0x73, 0x74 } }

class nsISimpleEnumerator : public nsISupports {
public:
    NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISIMPLEENUMERATOR_IID)

    NS_IMETHOD HasMoreElements(bool* _retval) = 0;
    NS_IMETHOD GetNext(nsISupports** _retval) = 0;

protected:
    ~nsISimpleEnumerator() = default;
};
