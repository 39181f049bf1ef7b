#include "filled_freed_blocks.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>

#include <cstring>

namespace com_test {

namespace {

// A malloc spy that changes nothing but the contents of a block about to be freed. The task
// allocator serves its blocks from the process heap, which knows each block's size.
class FillingSpy final : public IMallocSpy {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives for the whole program: COM may keep it past its revocation.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T request) override { return request; }
    STDMETHODIMP_(void*) PostAlloc(void* actual) override { return actual; }
    STDMETHODIMP_(void*) PreFree(void* request, BOOL) override {
        if (request != nullptr) {
            const SIZE_T size = HeapSize(GetProcessHeap(), 0, request);
            if (size != static_cast<SIZE_T>(-1)) std::memset(request, kFilling, size);
        }
        return request;
    }
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override {
        *newRequest = request;
        return size;
    }
    STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override { return request; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override { return request; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

private:
    static constexpr int kFilling = 0xA5;
};

FillingSpy g_spy;

}  // namespace

FilledFreedBlocks::FilledFreedBlocks() : m_active(SUCCEEDED(CoRegisterMallocSpy(&g_spy))) {}

FilledFreedBlocks::~FilledFreedBlocks() {
    if (m_active) CoRevokeMallocSpy();
}

}  // namespace com_test
