// A COM object for one of the runtime's completion or event handler interfaces, calling a
// std::function. Reference-counted like any COM object: it lives while the runtime holds it.
#pragma once
#ifdef _WIN32

#include <wrl/client.h>

#include <atomic>
#include <functional>

#include "sys/webview2_abi.h"

namespace ostrel::wv2 {

template <class Iface, const GUID& Iid, class... Args>
class Callback final : public Iface {
 public:
  explicit Callback(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, Iid) || IsEqualGUID(riid, IID_IUnknown)) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

 private:
  ~Callback() = default;
  std::atomic<ULONG> refs_{1};
  std::function<HRESULT(Args...)> fn_;
};

// The handler with its one reference handed to the returned pointer.
template <class Iface, const GUID& Iid, class... Args>
Microsoft::WRL::ComPtr<Iface> makeCallback(std::function<HRESULT(Args...)> fn) {
  Microsoft::WRL::ComPtr<Iface> p;
  p.Attach(new Callback<Iface, Iid, Args...>(std::move(fn)));
  return p;
}

}  // namespace ostrel::wv2

#endif  // _WIN32
