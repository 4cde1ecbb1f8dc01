/*
 * Turns image bytes into 32-bit premultiplied pixels, trying the engine's own PNG reader first and
 * WIC for whatever that declines. PendingImage holds the bytes until the picture is asked for:
 * Prefetch may start a worker that tries only the PNG reader, and Get joins it, falls back to
 * DecodeImage and keeps the result. No lock guards the shared image; waiting on the thread handle
 * is what orders the accesses.
 */
#include "platform/kzui/images.h"

#include <wincodec.h>

#include "platform/kzui/png_decoder.h"

namespace kzui {

namespace {

template <class T>
class ComPtr {
 public:
  ~ComPtr() {
    if (p_) p_->Release();
  }
  // Hands out the raw slot for an out parameter without releasing what it holds, so use it only
  // while the pointer is still null.
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Keeps COM initialised on this thread for the codecs' lifetime in one call.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    // S_FALSE (already initialised) also counts as success and needs its matching call; a failure
    // such as RPC_E_CHANGED_MODE must not be balanced.
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

}  // namespace

std::shared_ptr<Image> DecodeImage(const BYTE* data, size_t size) {
  if (!data || size == 0 || size > 0x7FFFFFFF) return nullptr;
  if (std::shared_ptr<Image> png = DecodeSimplePng(data, size)) return png;
  // Declared before the interface pointers, so it is destroyed after them and every Release runs
  // while COM is still up.
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return nullptr;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(&stream))) return nullptr;
  if (FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)))) return nullptr;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
    return nullptr;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame))) return nullptr;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(&converter))) return nullptr;
  if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;
  UINT w = 0, h = 0;
  // Bounded, so that a lying header cannot ask for an unbounded allocation.
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 8192 || h > 8192 ||
      static_cast<uint64_t>(w) * h > 16u * 1024 * 1024)
    return nullptr;
  auto image = std::make_shared<Image>();
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  image->pixels.resize(static_cast<size_t>(w) * h);
  if (FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(image->pixels.data()))))
    return nullptr;
  return image;
}

PendingImage::PendingImage(std::string bytes) : bytes_(std::move(bytes)) {
  // Worth a thread: a PNG of at least 256 x 256 pixels.
  uint32_t width, height;
  // The area decides, not the sides: 512 x 128 gives 65536 and counts as large too.
  large_ = PngSize(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size(), &width, &height) &&
           uint64_t(width) * height >= 65536;
}

void PendingImage::Prefetch() {
  // If the thread cannot be created, worker_ stays null and Get decodes the image itself.
  if (large_ && !worker_ && !done_) worker_ = CreateThread(nullptr, 0, &PendingImage::Work, this, 0, nullptr);
}

PendingImage::~PendingImage() {
  if (worker_) {
    // The worker uses this object's bytes_ and image_, so they must outlive it.
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
  }
}

DWORD WINAPI PendingImage::Work(void* self) {
  PendingImage* p = static_cast<PendingImage*>(self);
  p->image_ = DecodeSimplePng(reinterpret_cast<const uint8_t*>(p->bytes_.data()), p->bytes_.size());
  return 0;
}

const Image* PendingImage::Get() {
  if (done_) return image_.get();
  if (worker_) {
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
    worker_ = nullptr;
  }
  // What the worker could not read (or had no worker) goes to the codecs here, on the page's own thread.
  if (!image_) image_ = DecodeImage(reinterpret_cast<const BYTE*>(bytes_.data()), bytes_.size());
  // The bytes are dropped even after a failure; done_ then makes later calls return the same null
  // without another attempt.
  std::string().swap(bytes_);
  done_ = true;
  return image_.get();
}

}  // namespace kzui
