// The device states an effect draw changes, kept before it and put back
// after it, so that the world's later draws in the frame find the states
// they had (the effect draws run in the middle of the world pass).
#pragma once

#include "platform/d3d9/d3d9.h"

// Saves a fixed set of Direct3D 9 device states on construction and writes them back on
// destruction, so one scoped object brackets a draw. The lists kRender and kStage drive both
// directions, so a value read at one index goes back to the state at that index. The Get calls for
// the declaration, texture, stream and indices add references, which the destructor gives up after
// restoring. Shaders, and textures and samplers beyond stage 0, are not covered.
class KeptDrawStates {
 public:
  // The device pointer takes no reference, so the device must outlive this object.
  explicit KeptDrawStates(IDirect3DDevice9* d) : d_(d) {
    for (int i = 0; i < kRenderStates; ++i) d_->GetRenderState(kRender[i], &render_[i]);
    for (int s = 0; s < kStages; ++s)
      for (int i = 0; i < kStageStates; ++i) d_->GetTextureStageState(DWORD(s), kStage[i], &stage_[s][i]);
    d_->GetSamplerState(0, D3DSAMP_ADDRESSU, &addressU_);
    d_->GetSamplerState(0, D3DSAMP_ADDRESSV, &addressV_);
    d_->GetFVF(&fvf_);
    d_->GetVertexDeclaration(&declaration_);
    d_->GetTexture(0, &texture_);
    d_->GetStreamSource(0, &stream_, &offset_, &stride_);
    d_->GetIndices(&indices_);
    d_->GetTransform(D3DTS_WORLD, &world_);
  }
  ~KeptDrawStates() {
    for (int i = 0; i < kRenderStates; ++i) d_->SetRenderState(kRender[i], render_[i]);
    for (int s = 0; s < kStages; ++s)
      for (int i = 0; i < kStageStates; ++i) d_->SetTextureStageState(DWORD(s), kStage[i], stage_[s][i]);
    d_->SetSamplerState(0, D3DSAMP_ADDRESSU, addressU_);
    d_->SetSamplerState(0, D3DSAMP_ADDRESSV, addressV_);
    // Setting an FVF replaces the current declaration, so just one of the two is put back; the
    // declaration wins when there is one.
    if (declaration_) d_->SetVertexDeclaration(declaration_);
    else d_->SetFVF(fvf_);
    d_->SetTexture(0, texture_);
    d_->SetStreamSource(0, stream_, offset_, stride_);
    d_->SetIndices(indices_);
    d_->SetTransform(D3DTS_WORLD, &world_);
    // Released after the Set calls, because the device holds its own reference while a resource is
    // bound.
    SafeRelease(declaration_);
    SafeRelease(texture_);
    SafeRelease(stream_);
    SafeRelease(indices_);
  }
  // A copy would release the same four references a second time.
  KeptDrawStates(const KeptDrawStates&) = delete;
  KeptDrawStates& operator=(const KeptDrawStates&) = delete;

 private:
  static constexpr int kRenderStates = 12, kStages = 3, kStageStates = 8;
  static constexpr D3DRENDERSTATETYPE kRender[kRenderStates] = {
      D3DRS_COLORWRITEENABLE, D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_DEPTHBIAS, D3DRS_ZWRITEENABLE,
      D3DRS_CULLMODE,         D3DRS_ALPHATESTENABLE,     D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
      D3DRS_DESTBLEND,        D3DRS_ZFUNC,               D3DRS_LIGHTING,         D3DRS_FOGENABLE};
  static constexpr D3DTEXTURESTAGESTATETYPE kStage[kStageStates] = {
      D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
      D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS};
  IDirect3DDevice9* d_;
  DWORD render_[kRenderStates] = {};
  DWORD stage_[kStages][kStageStates] = {};
  DWORD addressU_ = 0, addressV_ = 0, fvf_ = 0;
  IDirect3DVertexDeclaration9* declaration_ = nullptr;
  IDirect3DBaseTexture9* texture_ = nullptr;
  IDirect3DVertexBuffer9* stream_ = nullptr;
  UINT offset_ = 0, stride_ = 0;
  IDirect3DIndexBuffer9* indices_ = nullptr;
  D3DMATRIX world_{};
};
