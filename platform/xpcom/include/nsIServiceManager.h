#pragma once
// nsIServiceManager: one shared object per class, made on first request and kept until
// shutdown. Any registered class can be asked for as a service.

#include "nsISupports.h"

#define NS_ISERVICEMANAGER_IID \
    { 0x8bb35ed9, 0xe332, 0x462d, { 0x91, 0x55, 0x4a, 0x00, 0x2a, 0xb5, 0xc9, 0x58 } }

class nsIServiceManager : public nsISupports {
public:
    NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISERVICEMANAGER_IID)

    NS_IMETHOD GetService(const nsCID& aClass, const nsIID& aIID, void** aResult) = 0;
    NS_IMETHOD GetServiceByContractID(const char* aContractID, const nsIID& aIID,
                                      void** aResult) = 0;
    NS_IMETHOD IsServiceInstantiated(const nsCID& aClass, const nsIID& aIID,
                                     bool* _retval) = 0;
    NS_IMETHOD IsServiceInstantiatedByContractID(const char* aContractID, const nsIID& aIID,
                                                 bool* _retval) = 0;

protected:
    ~nsIServiceManager() = default;
};
