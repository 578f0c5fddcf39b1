// The full-screen video's renderer filter and the player's objects: the
// filter graph interfaces, the video texture and the frame buffer that the
// streaming thread fills and the main thread uploads.
#pragma once

#include <mutex>

#include "platform/d3d9/d3d9.h"
#include "platform/dshow/dshow.h"

extern const CLSID CLSID_TextureRenderer;

// Receives the decoded RGB24 frames and converts them into the frame buffer
// in the video texture's format.
class CTextureRenderer : public CBaseVideoRenderer {
 public:
  CTextureRenderer(IComObject* owner, HRESULT* result);
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT SetMediaType(const CMediaType* mediaType) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;

 protected:
  ~CTextureRenderer() override;
};

struct FullScreenVideoState {
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaPosition* position = nullptr;
  IMediaEventEx* events = nullptr;
  IBasicAudio* audio = nullptr;
  CTextureRenderer* renderer = nullptr;  // a counted reference
  IDirect3DTexture9* texture = nullptr;  // one level, managed, power-of-two size
  D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
  LONG videoWidth = 0;
  LONG videoHeight = 0;
  LONG videoPitch = 0;  // bytes between the source rows
  UINT textureWidth = 0;
  UINT textureHeight = 0;
  // textureWidth x textureHeight x 4 bytes; written on the streaming thread
  // and read on the main thread, both under frameLock.
  uint8_t* frameBuffer = nullptr;
  std::mutex frameLock;
};
extern FullScreenVideoState FullScreenVideo;

// The smallest power of two, at least 2, not below size.
UINT VideoTextureSide(LONG size);
