// Textures, surface copies, fixed-function state, vertex input, draws,
// shaders and queries of the device (both backends).
#include <algorithm>
#include <cstring>

#include "platform/d3d9/common/d3d9_common.h"

namespace d3d9 {

namespace {

// Counted in registers of four floats. ResetObjectState sizes the backing vectors from these two
// numbers and the constant setters and getters check ranges against them, so both uses must keep
// to the same constant: 256 registers make 1024 floats.
constexpr UINT kVSConstF = 256;
constexpr UINT kPSConstF = 224;
// Bounds the memory a long recording can take. RecordDraw goes on counting draws past this number
// but stores no further details.
constexpr size_t kMaxDrawRecords = 4096;

bool ValidPool(D3DPOOL pool) { return pool <= D3DPOOL_SCRATCH; }

// Halves the largest of the three sizes until it reaches 1, counting the starting level too. A
// 256x64 texture gives 9 levels (256, 128, ... 1), a 5x5 one gives 3 (5, 2, 1). Sizes of 0 also
// yield 1, so callers must refuse them beforehand, as CreateTextureChecks does.
UINT FullChain(UINT w, UINT h, UINT d) {
  UINT n = 1;
  UINT m = std::max(w, std::max(h, d));
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

RECT WholeRect(const D3DSURFACE_DESC& d) {
  return RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
}

// Empty and inverted rectangles fail as well as those that stick out. The signed tests come first,
// so that right and bottom are known to be positive when they are cast to UINT for the comparison
// with the surface size.
bool RectInside(const RECT& r, const D3DSURFACE_DESC& d) {
  return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
         static_cast<UINT>(r.right) <= d.Width && static_cast<UINT>(r.bottom) <= d.Height;
}

// Block formats copy whole blocks: edges on multiples of 4 or the surface edge.
bool BlockAligned(const RECT& r, const D3DSURFACE_DESC& d) {
  if (!D3DFormatIsCompressed(d.Format)) return true;
  // The far edge may end on a partial block if that is where the surface ends: on a surface 10
  // texels wide a right edge of 8 or 10 passes, 9 does not.
  auto ok = [](LONG v, UINT size) { return v % 4 == 0 || static_cast<UINT>(v) == size; };
  return r.left % 4 == 0 && r.top % 4 == 0 && ok(r.right, d.Width) && ok(r.bottom, d.Height);
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// The state value itself serves as the index into m_transforms, which therefore needs room for 512
// matrices. Values 256 to 511 are the world matrices, D3DTS_WORLD being 256. Other states give -1,
// which the callers turn into D3DERR_INVALIDCALL.
int TransformIndex(D3DTRANSFORMSTATETYPE t) {
  DWORD v = static_cast<DWORD>(t);
  if (v == D3DTS_VIEW || v == D3DTS_PROJECTION || (v >= D3DTS_TEXTURE0 && v <= D3DTS_TEXTURE7) ||
      (v >= 256 && v < 512))
    return static_cast<int>(v);
  return -1;
}

// Size in bytes of one vertex element. LayoutFromFVF advances its running offset by this, so a
// wrong entry would shift every element after it. Unlisted types give 0.
UINT DeclTypeSize(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
  }
}

// The token count of a shader up to and including its end token; 0 when the
// version token does not match. Walks instruction by instruction, so the
// values of def/defi (a -2 reads 0xFFFFFFFE) are never taken for a comment
// or end token: shader model 2 and later give each instruction's length,
// before that parameter tokens have their top bit set and def takes five.
size_t ShaderLength(const DWORD* tokens, DWORD versionPrefix) {
  // The high word tells the kind of shader, 0xFFFE for vertex and 0xFFFF for pixel shaders. The
  // caller passes the one it expects, so a pixel shader handed to CreateVertexShader ends here.
  if ((tokens[0] & 0xFFFF0000u) != versionPrefix) return 0;
  // The major version sits in bits 8 to 15: 0xFFFE0200 is version 2 and carries instruction
  // lengths, 0xFFFE0101 is version 1 and does not.
  const bool lengths = ((tokens[0] >> 8) & 0xFF) >= 2;
  size_t i = 1;
  // The caller gives no buffer size, so the walk ends after 2^20 tokens at the latest and reports
  // 0 if no end token turned up by then.
  while (i < (1u << 20)) {
    const DWORD t = tokens[i];
    if (t == 0x0000FFFFu) return i + 1;
    if ((t & 0xFFFFu) == 0xFFFEu) {  // comment block
      // Bits 16 to 30 hold the number of tokens in the comment: 0x0003FFFE skips four, itself and
      // three of content.
      i += 1 + ((t >> 16) & 0x7FFF);
    } else if (lengths) {
      // Bits 24 to 27 count the tokens after the instruction token. An add written as 0x03000002
      // moves the index by four.
      i += 1 + ((t >> 24) & 0x0F);
    } else if ((t & 0xFFFFu) == 0x51u) {  // def: register and four values
      // The four values are raw floats, and 1.0 (0x3F800000) has its top bit clear. The scan for
      // parameter tokens below would stop at such a value and read it as an instruction, hence the
      // fixed step of 1 + 1 + 4.
      i += 6;
    } else {
      // Steps over the instruction, then over its parameters, up to the first token whose top bit
      // is clear, which starts the next instruction.
      ++i;
      while (i < (1u << 20) && (tokens[i] & 0x80000000u)) ++i;
    }
  }
  return 0;
}

}  // namespace

// Number of vertices, or of indices for an indexed draw, that n primitives consume: two triangles
// take 6 as a list but 4 as a strip or fan. The products are 32-bit; the draw methods call this
// after CheckDraw has limited n to MaxPrimitiveCount and refused 0.
UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT n) {
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n * 2;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
  }
}

// Turns FVF bits into vertex elements on stream 0. The parts of an FVF vertex have a fixed order
// in memory, so the order of the add calls is the layout itself: position, normal and one 2D
// texture coordinate land at offsets 0, 12 and 24 with a stride of 32. Without a known position
// format it returns false, with the element list empty and fvfStride not written.
bool LayoutFromFVF(DWORD fvf, VertexLayout* layout) {
  layout->elements.clear();
  layout->pretransformed = false;
  WORD offset = 0;
  // Each element takes the current offset, and then the offset moves on by the element's size.
  // Calling this in another order would change where the data is read from.
  auto add = [&](BYTE type, BYTE usage, BYTE index) {
    layout->elements.push_back(D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
    offset = static_cast<WORD>(offset + DeclTypeSize(type));
  };
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  switch (pos) {
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW:
      add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
      layout->pretransformed = true;
      break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5: {
      add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
      UINT betas = (pos - D3DFVF_XYZRHW) / 2;  // XYZB1 (6) .. XYZB5 (14)
      static const BYTE kFloats[] = {0, D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                     D3DDECLTYPE_FLOAT4};
      bool lastIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
      // With a LASTBETA flag the last beta holds four packed indices instead of a weight. XYZB4
      // with LASTBETA_UBYTE4 becomes a FLOAT3 position, FLOAT3 weights and UBYTE4 indices, 12 + 12
      // + 4 = 28 bytes.
      UINT weights = lastIndices ? betas - 1 : betas;
      // XYZB1 whose single beta holds the indices has no weights left and gets no weight element.
      // The upper bound keeps the lookup inside the table.
      if (weights > 0 && weights <= 4) add(kFloats[weights], D3DDECLUSAGE_BLENDWEIGHT, 0);
      if (lastIndices)
        add((fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4,
            D3DDECLUSAGE_BLENDINDICES, 0);
      break;
    }
    default: return false;
  }
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
  // The count field is four bits wide and could say up to 15, while there are eight sets of
  // texture coordinates.
  UINT count = std::min<UINT>(8, (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // Ordered by the two-bit size code of the FVF, which does not run by size: 0 means two floats, 1
  // three, 2 four and 3 one.
  static const BYTE kTexTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                    D3DDECLTYPE_FLOAT1};
  // Set i has its size code in bits 16 + 2i. With bit 18 set, set 1 has code 1 and so three
  // floats, while set 0 with code 0 keeps two.
  for (UINT i = 0; i < count; ++i)
    add(kTexTypes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i));
  layout->fvfStride = offset;
  return true;
}

// ---------------------------------------------------------------------------
// Device objects.

template <class I>
DeviceObject<I>::DeviceObject(DeviceBase* device) : m_device(device) {
  // The new object holds the device from the start. The matching release is in Release(), when the
  // last outside reference goes.
  m_device->AddRef();
}

// No device reference is given back here. Release() does that as soon as the outside count reaches
// zero, which for a bound object comes before its deletion.
template <class I>
DeviceObject<I>::~DeviceObject() = default;

// The count may rise from zero again: an object the application has released can live on through a
// binding, and a getter such as GetVertexShader then hands it out anew. In that case the device
// reference has to be taken again too.
template <class I>
ULONG DeviceObject<I>::AddRef() {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  // As with resources, outside references hold the device.
  if (++m_ref == 1) m_device->AddRef();
  return m_ref;
}

// An object has two counts, outside references and bindings by the device, and is deleted when
// both are zero. The device reference follows the outside count alone, so a released but still
// bound object does not keep its own device alive.
template <class I>
ULONG DeviceObject<I>::Release() {
  // Copied to a local because m_device must not be read after "delete this". The device is
  // released last and outside the lock, since that call could end the device and with it the mutex
  // the lock refers to.
  DeviceBase* device = m_device;
  ULONG r;
  {
    std::lock_guard<std::recursive_mutex> lock(device->Lock());
    // A further Release on an object that lives only through its binding must not wrap the count
    // or release the device twice.
    if (m_ref == 0) return 0;
    r = --m_ref;
    if (r == 0 && m_bind == 0) delete this;
  }
  if (r == 0) device->Release();
  return r;
}

// The caller receives a reference to the device and has to release it.
template <class I>
HRESULT DeviceObject<I>::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  m_device->AddRef();
  *device = m_device;
  return D3D_OK;
}

// Counts a use by the device, apart from the outside references. It takes no lock of its own, so
// the caller must already hold the device lock.
template <class I>
void DeviceObject<I>::Bind() {
  ++m_bind;
}

// Deletes the object when its last binding goes and nobody outside holds it, so the pointer must
// not be used after this call. The device is not released here, because Release() did so when the
// outside count fell to zero.
template <class I>
void DeviceObject<I>::Unbind() {
  if (m_bind > 0 && --m_bind == 0 && m_ref == 0) delete this;
}

// The template bodies are in this source file, so each interface used elsewhere needs its
// instantiation here. A new kind of device object needs a line of its own, or linking fails.
template class DeviceObject<IDirect3DVertexDeclaration9>;
template class DeviceObject<IDirect3DVertexShader9>;
template class DeviceObject<IDirect3DPixelShader9>;
template class DeviceObject<IDirect3DQuery9>;

// The count includes the end marker, which is not stored in m_elements but added on output.
// Callers ask with null elements first and then pass an array of that many entries; the incoming
// value of count is not read.
HRESULT VertexDeclImpl::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  *count = static_cast<UINT>(m_elements.size() + 1);
  if (elements) {
    std::copy(m_elements.begin(), m_elements.end(), elements);
    elements[m_elements.size()] = D3DDECL_END();
  }
  return D3D_OK;
}

// Sizes are in bytes and cover the end token. Null data asks for the size alone. A buffer that is
// too small fails and leaves *size as the caller set it.
template <class I>
HRESULT ShaderImpl<I>::GetFunction(void* data, UINT* size) {
  if (!size) return D3DERR_INVALIDCALL;
  UINT bytes = static_cast<UINT>(m_tokens.size() * sizeof(DWORD));
  if (data) {
    if (*size < bytes) return D3DERR_INVALIDCALL;
    std::memcpy(data, m_tokens.data(), bytes);
  }
  *size = bytes;
  return D3D_OK;
}

template class ShaderImpl<IDirect3DVertexShader9>;
template class ShaderImpl<IDirect3DPixelShader9>;

// The device is still there at this point, because Release() gives up the device reference after
// the delete.
QueryImpl::~QueryImpl() { m_device->OnQueryDestroyed(this); }

DWORD QueryImpl::GetDataSize() {
  switch (m_type) {
    case D3DQUERYTYPE_EVENT: return sizeof(BOOL);
    case D3DQUERYTYPE_OCCLUSION: return sizeof(DWORD);
    case D3DQUERYTYPE_TIMESTAMP:
    case D3DQUERYTYPE_TIMESTAMPFREQ: return 8;
    case D3DQUERYTYPE_TIMESTAMPDISJOINT: return sizeof(BOOL);
    default: return 0;
  }
}

// Takes exactly one flag; both together or none are refused. The state change itself is left to
// DoQueryIssue, under the device lock.
HRESULT QueryImpl::Issue(DWORD flags) {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  if (flags != D3DISSUE_BEGIN && flags != D3DISSUE_END) return D3DERR_INVALIDCALL;
  // A beginning makes sense only for queries that measure a span. An event query marks a single
  // point and accepts nothing but END.
  if (flags == D3DISSUE_BEGIN && m_type != D3DQUERYTYPE_OCCLUSION &&
      m_type != D3DQUERYTYPE_TIMESTAMPDISJOINT)
    return D3DERR_INVALIDCALL;
  m_device->DoQueryIssue(this, flags);
  return D3D_OK;
}

HRESULT QueryImpl::GetData(void* data, DWORD size, DWORD flags) {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  // Size 0 is a plain poll: it passes even with a data pointer, which is then replaced by null
  // below so that nothing is written. Otherwise the buffer must hold the full result.
  if (data && size < GetDataSize() && size != 0) return D3DERR_INVALIDCALL;
  // Checked before the query is polled, so that an application waiting in a loop on S_FALSE learns
  // of the loss and does not wait for a result forever.
  if (m_device->TestCooperativeLevel() == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  return m_device->DoQueryGetData(this, size ? data : nullptr, size, flags);
}

// Nothing is measured here: the result and the delay both come from the adapter's settings. BEGIN
// merely notes that the span is open, while END fixes the result and starts the delay.
void DeviceBase::DoQueryIssue(QueryImpl* q, DWORD flags) {
  if (flags == D3DISSUE_BEGIN) {
    q->begun = true;
    return;
  }
  q->begun = false;
  q->issued = true;
  // The number of GetData calls that will answer S_FALSE first. With 2, the first two polls are
  // pending and the third succeeds.
  q->pendingPolls = m_d3d->Adapter().queryPendingPolls;
  q->result = q->GetType() == D3DQUERYTYPE_OCCLUSION ? m_d3d->Adapter().occlusionResult : TRUE;
}

// Each poll of an issued query uses up one pending step, whether or not the caller passed a
// buffer. Once the result has been delivered, further calls return S_OK with the same value until
// the next END.
HRESULT DeviceBase::DoQueryGetData(QueryImpl* q, void* data, DWORD size, DWORD) {
  if (q->issued && q->pendingPolls > 0) {
    --q->pendingPolls;
    return S_FALSE;
  }
  q->issued = false;
  if (data) {
    // Widened to 64 bits so that a copy of up to eight bytes stays inside v. On the little-endian
    // platform a four-byte copy takes the low half, which holds the value.
    uint64_t v = q->result;
    std::memcpy(data, &v, std::min<DWORD>(size, q->GetDataSize()));
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Textures.

HRESULT DeviceBase::CreateTextureChecks(D3DRESOURCETYPE type, UINT w, UINT h, UINT d,
                                        UINT* levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool) {
  // Shared by the three texture creators. Wrong parameters are tested before device support, so a
  // call that fails on both counts reports D3DERR_INVALIDCALL. On success *levels holds the real
  // level count; it may have been rewritten on failure too, which is why callers pass a copy.
  const D3DCAPS9& caps = m_d3d->Adapter().caps;
  if (w == 0 || h == 0 || d == 0 || !ValidPool(pool)) return D3DERR_INVALIDCALL;
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    if (w > caps.MaxVolumeExtent || h > caps.MaxVolumeExtent || d > caps.MaxVolumeExtent)
      return D3DERR_INVALIDCALL;
  } else if (w > caps.MaxTextureWidth || h > caps.MaxTextureHeight) {
    return D3DERR_INVALIDCALL;
  }
  if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && !D3DFormatIsDepth(format)) return D3DERR_INVALIDCALL;
  // A depth format without depth-stencil usage is accepted in the scratch pool alone, whose
  // textures SetTexture refuses to bind.
  if (!(usage & D3DUSAGE_DEPTHSTENCIL) && D3DFormatIsDepth(format) && pool != D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  // A format with neither a bit count nor blocks has no known size, so no storage could be laid
  // out for it.
  if (D3DFormatBits(format) == 0 && !D3DFormatIsCompressed(format)) return D3DERR_INVALIDCALL;
  UINT full = FullChain(w, h, d);
  // The application sees a single level of such a texture, the rest being generated. A request for
  // 0 or 1 therefore becomes 1, and any other count is refused.
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    if (pool == D3DPOOL_SYSTEMMEM || (*levels != 0 && *levels != 1)) return D3DERR_INVALIDCALL;
    *levels = 1;
  } else if (*levels == 0) {
    *levels = full;
  } else if (*levels > full) {
    // A chain cannot go on below 1x1: a 256x64 texture may have up to 9 levels, and asking for 10
    // fails.
    return D3DERR_INVALIDCALL;
  }
  // Scratch textures skip this test, so they can have formats the device does not support. For the
  // other pools just the listed usage bits are passed on, and other flags do not affect the
  // answer.
  if (pool != D3DPOOL_SCRATCH &&
      FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                      usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL |
                                               D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP),
                                      type, format)))
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// A call without an output pointer returns before anything is recorded. Later failures are
// recorded with their result, so a recording also shows the refused creations. The output is set
// to null first and stays null on failure. Shared handles are refused.
HRESULT DeviceBase::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                  D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** texture,
                                  HANDLE* shared) {
  if (!texture) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *texture = nullptr;
  // Worked on as a local copy: the checks replace 0 by the full chain length, and the texture is
  // built with that number.
  UINT levels = Levels;
  HRESULT hr = shared ? D3DERR_INVALIDCALL
                      : CreateTextureChecks(D3DRTYPE_TEXTURE, Width, Height, 1, &levels, Usage,
                                            Format, Pool);
  if (SUCCEEDED(hr)) *texture = new Texture2DImpl(this, Width, Height, levels, Usage, Format, Pool);
  if (m_recordCalls)
    m_record.creates.push_back({D3DRTYPE_TEXTURE, Width, Height, Usage, Format, Pool, hr});
  return hr;
}

// Works like CreateTexture, but render-target and depth-stencil usage is refused before the common
// checks. The recorded entry has no depth, just width and height.
HRESULT DeviceBase::CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels,
                                        DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DVolumeTexture9** texture, HANDLE* shared) {
  if (!texture) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *texture = nullptr;
  UINT levels = Levels;
  HRESULT hr = D3D_OK;
  if (shared || (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    hr = D3DERR_INVALIDCALL;
  else
    hr = CreateTextureChecks(D3DRTYPE_VOLUMETEXTURE, Width, Height, Depth, &levels, Usage, Format,
                             Pool);
  if (SUCCEEDED(hr))
    *texture = new VolumeTextureImpl(this, Width, Height, Depth, levels, Usage, Format, Pool);
  if (m_recordCalls)
    m_record.creates.push_back({D3DRTYPE_VOLUMETEXTURE, Width, Height, Usage, Format, Pool, hr});
  return hr;
}

// The edge length stands for both width and height in the checks and in the record. The level
// count is that of a single face.
HRESULT DeviceBase::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                      D3DPOOL Pool, IDirect3DCubeTexture9** texture,
                                      HANDLE* shared) {
  if (!texture) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *texture = nullptr;
  UINT levels = Levels;
  HRESULT hr = shared ? D3DERR_INVALIDCALL
                      : CreateTextureChecks(D3DRTYPE_CUBETEXTURE, EdgeLength, EdgeLength, 1,
                                            &levels, Usage, Format, Pool);
  if (SUCCEEDED(hr))
    *texture = new CubeTextureImpl(this, EdgeLength, levels, Usage, Format, Pool);
  if (m_recordCalls)
    m_record.creates.push_back(
        {D3DRTYPE_CUBETEXTURE, EdgeLength, EdgeLength, Usage, Format, Pool, hr});
  return hr;
}

HRESULT DeviceBase::SetTexture(DWORD Stage, IDirect3DBaseTexture9* texture) {
  int slot = SamplerSlot(Stage);
  if (slot < 0) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  TextureCore* t = CoreOf(texture);
  // A non-null pointer for which no core is found must fail here. Otherwise it would look like a
  // null texture, which means unbinding the stage.
  if ((texture && !t) || !Owns(t)) return D3DERR_INVALIDCALL;
  // Only textures of the system-memory or scratch pool cannot be sampled.
  if (t && (t->Pool() == D3DPOOL_SYSTEMMEM || t->Pool() == D3DPOOL_SCRATCH))
    return D3DERR_INVALIDCALL;
  SwapBinding(m_textures[slot], t);
  return D3D_OK;
}

// An empty stage is a success with a null texture. For a bad stage number the output is cleared as
// well, before the error is returned.
HRESULT DeviceBase::GetTexture(DWORD Stage, IDirect3DBaseTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  int slot = SamplerSlot(Stage);
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *texture = nullptr;
  if (slot < 0) return D3DERR_INVALIDCALL;
  TextureCore* t = m_textures[slot];
  if (!t) return D3D_OK;
  IDirect3DBaseTexture9* i = nullptr;
  // The core and the public interface are different bases of the same object, so the way from one
  // to the other leads through the concrete class. The resource type tells which class that is.
  switch (t->ResourceType()) {
    case D3DRTYPE_TEXTURE: i = static_cast<Texture2DImpl*>(t); break;
    case D3DRTYPE_CUBETEXTURE: i = static_cast<CubeTextureImpl*>(t); break;
    default: i = static_cast<VolumeTextureImpl*>(t); break;
  }
  i->AddRef();
  *texture = i;
  return D3D_OK;
}

HRESULT DeviceBase::EvictManagedResources() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_recordCalls) ++m_record.evictManaged;
  DoEvictManaged();
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Copies.

void DeviceBase::RecordCopy(int kind, IDirect3DResource9* src, IDirect3DResource9* dst,
                            const RECT* srcRect, const RECT* dstRect, HRESULT result) {
  // Copy methods call this before they move any pixels and also for refused calls, so the entries
  // keep the order of the calls and carry the result of the checks. A missing rectangle is stored
  // as an empty one.
  if (!m_recordCalls) return;
  CopyCall c{kind, src, dst, srcRect ? *srcRect : RECT{}, dstRect ? *dstRect : RECT{}, result};
  m_record.copies.push_back(c);
}

// Expects checked input: both rectangles must lie inside their surfaces, and block formats must be
// aligned. Equal format and size is a plain row copy; everything else goes pixel by pixel through
// ARGB. The filter is not used, so stretching takes the nearest texel even when linear was asked
// for.
void DeviceBase::DoCopySurface(SurfaceImpl* src, const RECT& sr, SurfaceImpl* dst,
                               const RECT& dr, D3DTEXTUREFILTERTYPE) {
  const D3DSURFACE_DESC& sd = src->Desc();
  const D3DSURFACE_DESC& dd = dst->Desc();
  // Depth contents are not moved. A depth StretchRect that passes its checks reports success and
  // leaves the destination data as it was.
  if (D3DFormatIsDepth(sd.Format) || D3DFormatIsDepth(dd.Format)) return;
  std::vector<uint8_t>& from = src->Data();
  std::vector<uint8_t>& to = dst->Data();
  LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  LONG dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sd.Format == dd.Format && sw == dw && sh == dh) {
    // Same format and size: copy rows (of blocks) as they are.
    UINT block = D3DFormatBlockBytes(sd.Format);
    UINT rows, bytes;
    size_t so, doff;
    if (block) {
      // Rounds up, since the last block may be partial: a height of 10 texels is 3 rows of blocks.
      // Offsets divide without rounding because the near edges are multiples of 4. With 8-byte
      // blocks, left = 8 starts at byte 16 of the row.
      rows = static_cast<UINT>((sh + 3) / 4);
      bytes = static_cast<UINT>((sw + 3) / 4) * block;
      so = static_cast<size_t>(sr.top / 4) * src->Pitch() + (sr.left / 4) * block;
      doff = static_cast<size_t>(dr.top / 4) * dst->Pitch() + (dr.left / 4) * block;
    } else {
      UINT bpp = D3DFormatBits(sd.Format) / 8;
      rows = static_cast<UINT>(sh);
      bytes = static_cast<UINT>(sw) * bpp;
      so = static_cast<size_t>(sr.top) * src->Pitch() + static_cast<size_t>(sr.left) * bpp;
      doff = static_cast<size_t>(dr.top) * dst->Pitch() + static_cast<size_t>(dr.left) * bpp;
    }
    // Row by row, because the two pitches can differ and a rectangle may be narrower than its
    // surface.
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(&to[doff + static_cast<size_t>(y) * dst->Pitch()],
                  &from[so + static_cast<size_t>(y) * src->Pitch()], bytes);
  } else {
    // Scaled or converted: through ARGB, nearest texel.
    std::vector<uint32_t> pixels(static_cast<size_t>(sw) * sh);
    // Reads the source rectangle into a packed array with its own top left corner at index 0. A
    // source format that cannot be read leaves the destination unchanged.
    if (!ReadPixelsARGB(sd.Format, from.data(), src->Pitch(), static_cast<UINT>(sr.left),
                        static_cast<UINT>(sr.top), static_cast<UINT>(sw), static_cast<UINT>(sh),
                        pixels.data()))
      return;
    UINT bpp = D3DFormatBits(dd.Format) / 8;
    if (bpp == 0) return;
    for (LONG y = 0; y < dh; ++y) {
      // Maps the centre of each destination row to a source row. Shrinking 4 rows to 2 picks rows
      // 1 and 3; growing 2 to 4 picks 0, 0, 1, 1. The result stays below sh, since 2y + 1 is less
      // than 2dh. The product is formed in 64 bits so that large sizes do not overflow.
      LONG syy = static_cast<LONG>((static_cast<int64_t>(y) * 2 + 1) * sh / (2 * dh));
      for (LONG x = 0; x < dw; ++x) {
        LONG sxx = static_cast<LONG>((static_cast<int64_t>(x) * 2 + 1) * sw / (2 * dw));
        uint8_t* p = &to[static_cast<size_t>(dr.top + y) * dst->Pitch() +
                         static_cast<size_t>(dr.left + x) * bpp];
        WritePixelARGB(dd.Format, p, pixels[static_cast<size_t>(syy) * sw + sxx]);
      }
    }
  }
  // Reached when pixels were written; the early returns above skip it, as the surface has not
  // changed then.
  dst->Touch(&dr);
}

// Converts the colour to the surface's format once and then stamps those bytes over the rectangle,
// which the caller has already checked.
void DeviceBase::DoColorFill(SurfaceImpl* s, const RECT& r, D3DCOLOR color) {
  UINT bpp = D3DFormatBits(s->Desc().Format) / 8;
  // Room for the widest pixel, four 32-bit channels.
  uint8_t pixel[16];
  if (bpp == 0 || !WritePixelARGB(s->Desc().Format, pixel, color)) return;
  std::vector<uint8_t>& data = s->Data();
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      std::memcpy(&data[static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * bpp], pixel,
                  bpp);
  s->Touch(&r);
}

// Uses the target's rectangle on both sides, so the destination must have the same size.
// GetRenderTargetData and GetFrontBufferData make sure of that before they call it.
HRESULT DeviceBase::DoReadRenderTarget(SurfaceImpl* target, SurfaceImpl* dst) {
  RECT whole = WholeRect(target->Desc());
  DoCopySurface(target, whole, dst, whole, D3DTEXF_NONE);
  return D3D_OK;
}

// Uploads from system memory to the default pool without stretching or conversion. The call is
// recorded in either case, with the source rectangle but not the destination point.
HRESULT DeviceBase::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                  IDirect3DSurface9* destination, const POINT* destPoint) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* src = static_cast<SurfaceImpl*>(source);
  auto* dst = static_cast<SurfaceImpl*>(destination);
  HRESULT hr = D3D_OK;
  RECT sr{}, dr{};
  // A surface cannot be its own source: rows are copied with memcpy, which does not allow
  // overlapping memory.
  if (!src || !dst || src == dst || !Owns(src) || !Owns(dst)) {
    hr = D3DERR_INVALIDCALL;
  } else {
    const D3DSURFACE_DESC& sd = src->Desc();
    const D3DSURFACE_DESC& dd = dst->Desc();
    sr = sourceRect ? *sourceRect : WholeRect(sd);
    POINT p = destPoint ? *destPoint : POINT{0, 0};
    // The destination takes its size from the source rectangle, so the copy can never stretch:
    // (0,0)-(64,32) placed at (16,8) covers (16,8)-(80,40). Whether that fits is tested next.
    dr = RECT{p.x, p.y, p.x + (sr.right - sr.left), p.y + (sr.bottom - sr.top)};
    if (sd.Pool != D3DPOOL_SYSTEMMEM || dd.Pool != D3DPOOL_DEFAULT || sd.Format != dd.Format ||
        D3DFormatIsDepth(sd.Format) || sd.MultiSampleType != D3DMULTISAMPLE_NONE ||
        dd.MultiSampleType != D3DMULTISAMPLE_NONE || !RectInside(sr, sd) || !RectInside(dr, dd) ||
        !BlockAligned(sr, sd) || !BlockAligned(dr, dd) || src->Locked() || dst->Locked())
      hr = D3DERR_INVALIDCALL;
  }
  RecordCopy(kCopyUpdateSurface, source, destination, sourceRect, nullptr, hr);
  if (SUCCEEDED(hr)) DoCopySurface(src, sr, dst, dr, D3DTEXF_NONE);
  return hr;
}

// Brings the changed parts of a system-memory texture to one in the default pool. The dirty state
// belongs to the source and is kept per face, for level 0; the areas of the smaller levels are
// derived from it.
HRESULT DeviceBase::UpdateTexture(IDirect3DBaseTexture9* source,
                                  IDirect3DBaseTexture9* destination) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  TextureCore* s = CoreOf(source);
  TextureCore* d = CoreOf(destination);
  HRESULT hr = D3D_OK;
  UINT skip = 0;
  if (!s || !d || s == d || !Owns(s) || !Owns(d) || s->ResourceType() != d->ResourceType() ||
      s->Pool() != D3DPOOL_SYSTEMMEM || d->Pool() != D3DPOOL_DEFAULT ||
      s->Format() != d->Format()) {
    hr = D3DERR_INVALIDCALL;
  } else {
    // The source may have more levels; its extra top levels are skipped.
    UINT dstLevels = d->AutoGenMips() ? 1 : d->Levels();
    if (s->Levels() < dstLevels) {
      hr = D3DERR_INVALIDCALL;
    } else {
      // Lines the chains up at their small ends. A source of 256 with 9 levels and a destination
      // of 64 with 7 give skip = 2, and source level 2 is 64 wide. With generated mips just level
      // 0 is copied, so the top levels must match directly.
      skip = d->AutoGenMips() ? 0 : s->Levels() - dstLevels;
      // The lower bound of 1 follows the mip rule that a side stops shrinking at 1: a height of 2
      // shifted by 2 would otherwise give 0 and never match.
      if (std::max(1u, s->Width() >> skip) != d->Width() ||
          std::max(1u, s->Height() >> skip) != d->Height() ||
          std::max(1u, s->Depth() >> skip) != d->Depth())
        hr = D3DERR_INVALIDCALL;
    }
  }
  RecordCopy(kCopyUpdateTexture, source, destination, nullptr, nullptr, hr);
  if (FAILED(hr)) return hr;
  UINT dstLevels = d->AutoGenMips() ? 1 : d->Levels();
  for (UINT f = 0; f < s->Faces(); ++f) {
    TextureCore::Dirty& dirty = s->DirtyOf(f);
    if (!dirty.any) continue;
    for (UINT l = 0; l < dstLevels; ++l) {
      UINT sl = l + skip;
      if (s->ResourceType() == D3DRTYPE_VOLUMETEXTURE) {
        // Volumes are copied whole per level.
        VolumeImpl* from = s->Volume(sl);
        VolumeImpl* to = d->Volume(l);
        to->Data() = from->Data();
        to->Touch();
        continue;
      }
      SurfaceImpl* from = s->Surface(f, sl);
      SurfaceImpl* to = d->Surface(f, l);
      RECT r = WholeRect(from->Desc());
      if (!dirty.all) {
        // The dirty rectangle of level 0, scaled to this level and widened
        // to whole blocks.
        r.left = dirty.rect.left >> sl;
        r.top = dirty.rect.top >> sl;
        // The far edges round up where the near ones round down, so that a partly touched texel is
        // still copied: 5 to 7 on level 0 becomes 2 to 4 on level 1. The shift uses the source
        // level sl, as the rectangle is in the source's level 0.
        r.right = std::min<LONG>(r.right, (dirty.rect.right + (1 << sl) - 1) >> sl);
        r.bottom = std::min<LONG>(r.bottom, (dirty.rect.bottom + (1 << sl) - 1) >> sl);
        if (D3DFormatIsCompressed(s->Format())) {
          r.left &= ~3;
          r.top &= ~3;
          // Near edges went down to a multiple of 4 and far edges go up, but not past the surface:
          // with a width of 10, a right edge of 9 becomes 10 rather than 12. DoCopySurface relies
          // on this alignment.
          r.right = std::min<LONG>(static_cast<LONG>(from->Desc().Width), (r.right + 3) & ~3);
          r.bottom = std::min<LONG>(static_cast<LONG>(from->Desc().Height), (r.bottom + 3) & ~3);
        }
        // Rounding and clamping can leave nothing. On a texture 5 wide, a change at 4 to 5 gives 2
        // to 3 on level 1, which is just 2 wide, so the right edge is cut back to 2.
        if (r.right <= r.left || r.bottom <= r.top) continue;
      }
      DoCopySurface(from, r, to, r, D3DTEXF_NONE);
    }
    // The source face counts as clean from here on. A second call without new changes to it copies
    // nothing, even if the destination is a different texture.
    dirty = TextureCore::Dirty{};
    dirty.any = dirty.all = false;
  }
  // Marks the lower levels as out of date; they are not rebuilt here.
  if (d->AutoGenMips()) d->mipsStale = true;
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                        IDirect3DSurface9* destSurface) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* rt = static_cast<SurfaceImpl*>(renderTarget);
  auto* dst = static_cast<SurfaceImpl*>(destSurface);
  HRESULT hr = D3D_OK;
  // A plain readback: no conversion, no scaling and no resolving of multisampled targets, so
  // format and size have to be equal.
  if (!rt || !dst || !Owns(rt) || !Owns(dst) || !rt->IsRenderTarget() || rt->Desc().Pool != D3DPOOL_DEFAULT ||
      rt->Desc().MultiSampleType != D3DMULTISAMPLE_NONE || dst->Desc().Pool != D3DPOOL_SYSTEMMEM ||
      rt->Desc().Format != dst->Desc().Format || rt->Desc().Width != dst->Desc().Width ||
      rt->Desc().Height != dst->Desc().Height || dst->Locked())
    hr = D3DERR_INVALIDCALL;
  RecordCopy(kCopyGetRenderTargetData, renderTarget, destSurface, nullptr, nullptr, hr);
  if (FAILED(hr)) return hr;
  return DoReadRenderTarget(rt, dst);
}

HRESULT DeviceBase::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* destSurface) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* dst = static_cast<SurfaceImpl*>(destSurface);
  SurfaceImpl* bb = BackBufferSurface();
  HRESULT hr = D3D_OK;
  // The destination is an A8R8G8B8 surface in system memory, at least as large as the back buffer.
  // A larger one is allowed and handled by the second copy below.
  if (iSwapChain != 0 || !dst || !bb || !Owns(dst) || dst->Desc().Pool != D3DPOOL_SYSTEMMEM ||
      dst->Desc().Format != D3DFMT_A8R8G8B8 || dst->Desc().Width < bb->Desc().Width ||
      dst->Desc().Height < bb->Desc().Height || dst->Locked())
    hr = D3DERR_INVALIDCALL;
  RecordCopy(kCopyFrontBuffer, bb, destSurface, nullptr, nullptr, hr);
  if (FAILED(hr)) return hr;
  // The window shows the back buffer as presented last.
  if (bb->Desc().Format == D3DFMT_A8R8G8B8 && dst->Desc().Width == bb->Desc().Width &&
      dst->Desc().Height == bb->Desc().Height)
    return DoReadRenderTarget(bb, dst);
  // Used when the back buffer has another format or the destination is larger. The picture goes
  // unscaled to the top left corner, so a 640x480 back buffer leaves the rest of an 800x600
  // surface as it was.
  RECT whole = WholeRect(bb->Desc());
  DoCopySurface(bb, whole, dst, whole, D3DTEXF_NONE);
  return D3D_OK;
}

// The tests form one chain in which the first match decides, and later branches rely on the
// earlier ones: alignment is looked at once both rectangles are known to be in bounds. Refused
// calls are recorded too.
HRESULT DeviceBase::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                IDirect3DSurface9* destSurface, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE Filter) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* src = static_cast<SurfaceImpl*>(sourceSurface);
  auto* dst = static_cast<SurfaceImpl*>(destSurface);
  HRESULT hr = D3D_OK;
  RECT sr{}, dr{};
  if (!src || !dst || src == dst || !Owns(src) || !Owns(dst) || Filter > D3DTEXF_LINEAR) {
    hr = D3DERR_INVALIDCALL;
  } else {
    const D3DSURFACE_DESC& sd = src->Desc();
    const D3DSURFACE_DESC& dd = dst->Desc();
    sr = sourceRect ? *sourceRect : WholeRect(sd);
    dr = destRect ? *destRect : WholeRect(dd);
    // Compares extents, not positions, so moving a block of the same size elsewhere does not count
    // as stretching.
    bool sameSize = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
    bool dstIsTexture = dst->Texture() != nullptr;
    if (sd.Pool != D3DPOOL_DEFAULT || dd.Pool != D3DPOOL_DEFAULT || !RectInside(sr, sd) ||
        !RectInside(dr, dd) || src->Locked() || dst->Locked())
      hr = D3DERR_INVALIDCALL;
    else if (src->IsDepthStencil() || dst->IsDepthStencil()) {
      // Depth copies: whole surfaces of one format and size only.
      if (!src->IsDepthStencil() || !dst->IsDepthStencil() || sourceRect || destRect ||
          sd.Format != dd.Format || sd.Width != dd.Width || sd.Height != dd.Height)
        hr = D3DERR_INVALIDCALL;
    } else if (dstIsTexture && !dst->IsRenderTarget()) {
      hr = D3DERR_INVALIDCALL;  // into a texture only when it is a render target
    } else if (!dst->IsRenderTarget() && (!sameSize || sd.Format != dd.Format)) {
      hr = D3DERR_INVALIDCALL;  // stretching and conversion only into render targets
    } else if (D3DFormatIsCompressed(sd.Format) != D3DFormatIsCompressed(dd.Format) ||
               (dd.MultiSampleType != D3DMULTISAMPLE_NONE && !sameSize)) {
      // Either both sides are compressed or neither is, as there is no path that writes blocks
      // from pixels. A multisampled destination takes no stretching.
      hr = D3DERR_INVALIDCALL;
    } else if (!BlockAligned(sr, sd) || !BlockAligned(dr, dd)) {
      hr = D3DERR_INVALIDCALL;
    }
  }
  RecordCopy(kCopyStretchRect, sourceSurface, destSurface, sourceRect, destRect, hr);
  if (SUCCEEDED(hr)) DoCopySurface(src, sr, dst, dr, Filter);
  return hr;
}

HRESULT DeviceBase::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* s = static_cast<SurfaceImpl*>(surface);
  HRESULT hr = D3D_OK;
  RECT r{};
  // A surface that belongs to a texture can be filled only if it is a render target. Compressed
  // formats have no single pixel to write.
  if (!s || !Owns(s) || s->Desc().Pool != D3DPOOL_DEFAULT || s->IsDepthStencil() || s->Locked() ||
      (s->Texture() && !s->IsRenderTarget()) || D3DFormatIsCompressed(s->Desc().Format)) {
    hr = D3DERR_INVALIDCALL;
  } else {
    r = rect ? *rect : WholeRect(s->Desc());
    if (!RectInside(r, s->Desc())) hr = D3DERR_INVALIDCALL;
  }
  // A fill has no source, so the surface and its rectangle are entered on both sides of the
  // record.
  RecordCopy(kCopyColorFill, surface, surface, rect, rect, hr);
  if (SUCCEEDED(hr)) DoColorFill(s, r, color);
  return hr;
}

// ---------------------------------------------------------------------------
// Fixed-function state.

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* matrix) {
  int i = TransformIndex(State);
  if (i < 0 || !matrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_transforms[i] = *matrix;
  return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* matrix) {
  int i = TransformIndex(State);
  if (i < 0 || !matrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *matrix = m_transforms[i];
  return D3D_OK;
}

HRESULT DeviceBase::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* matrix) {
  int i = TransformIndex(State);
  if (i < 0 || !matrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The new matrix applies after the old one (row vectors: old x new).
  D3DMATRIX a = m_transforms[i], r{};
  // Works on a copy of the old matrix and writes to a separate result, because each sum still
  // needs the old values of its row. If the stored matrix scales by 2 and the new one moves x by
  // 5, x = 1 becomes 1 * 2 + 5 = 7.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float v = 0.0f;
      for (int k = 0; k < 4; ++k) v += a.m[row][k] * matrix->m[k][col];
      r.m[row][col] = v;
    }
  m_transforms[i] = r;
  return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_material = *material;
  return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *material = m_material;
  return D3D_OK;
}

// Lights are kept as pairs of index and value, at most one per index, so a high index costs no
// more than a low one. Setting a light does not enable it; that is the separate list in
// LightEnable.
HRESULT DeviceBase::SetLight(DWORD Index, const D3DLIGHT9* light) {
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (auto& l : m_lights)
    if (l.first == Index) {
      l.second = *light;
      return D3D_OK;
    }
  m_lights.emplace_back(Index, *light);
  return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD Index, D3DLIGHT9* light) {
  if (!light) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (auto& l : m_lights)
    if (l.first == Index) {
      *light = l.second;
      return D3D_OK;
    }
  return D3DERR_INVALIDCALL;
}

// Creates the default light for an unknown index even when asked to disable it, after which
// GetLight and GetLightEnable succeed for that index.
HRESULT DeviceBase::LightEnable(DWORD Index, BOOL Enable) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  bool known = false;
  for (auto& l : m_lights) known = known || l.first == Index;
  if (!known) {
    // Enabling a light never set gives it the default: white directional
    // light along +z.
    D3DLIGHT9 def{};
    def.Type = D3DLIGHT_DIRECTIONAL;
    def.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    def.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    m_lights.emplace_back(Index, def);
  }
  // The list holds each enabled index once, in the order of enabling. Enabling twice or disabling
  // a light that is off changes nothing.
  auto it = std::find(m_enabledLights.begin(), m_enabledLights.end(), Index);
  if (Enable && it == m_enabledLights.end()) {
    // The limit applies to lights enabled at once, not to lights set. With a limit of 8 the ninth
    // fails until another is disabled.
    if (m_enabledLights.size() >= m_d3d->Adapter().caps.MaxActiveLights) return D3DERR_INVALIDCALL;
    m_enabledLights.push_back(Index);
  } else if (!Enable && it != m_enabledLights.end()) {
    m_enabledLights.erase(it);
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD Index, BOOL* enable) {
  if (!enable) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  bool known = false;
  for (auto& l : m_lights) known = known || l.first == Index;
  if (!known) return D3DERR_INVALIDCALL;
  *enable = std::find(m_enabledLights.begin(), m_enabledLights.end(), Index) !=
                    m_enabledLights.end()
                ? 128  // the platform reports an enabled light as 128
                : 0;
  return D3D_OK;
}

HRESULT DeviceBase::SetClipPlane(DWORD Index, const float* plane) {
  // Two limits apply: the table has six planes, whatever the adapter claims, and the adapter may
  // support fewer. GetClipPlane tests the table size alone, so planes beyond the adapter's limit
  // read back as the zeros of the last reset.
  if (!plane || Index >= 6 || Index >= m_d3d->Adapter().caps.MaxUserClipPlanes)
    return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::copy(plane, plane + 4, m_clipPlanes[Index]);
  return D3D_OK;
}

HRESULT DeviceBase::GetClipPlane(DWORD Index, float* plane) {
  if (!plane || Index >= 6) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::copy(m_clipPlanes[Index], m_clipPlanes[Index] + 4, plane);
  return D3D_OK;
}

HRESULT DeviceBase::SetScissorRect(const RECT* rect) {
  // An empty rectangle is allowed and an inverted one is not. The size of the render target plays
  // no part here.
  if (!rect || rect->right < rect->left || rect->bottom < rect->top) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_scissor = *rect;
  return D3D_OK;
}

HRESULT DeviceBase::GetScissorRect(RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *rect = m_scissor;
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Vertex input.

HRESULT DeviceBase::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** decl) {
  if (!decl) return D3DERR_INVALIDCALL;
  *decl = nullptr;
  if (!elements) return D3DERR_INVALIDCALL;
  std::vector<D3DVERTEXELEMENT9> list;
  for (UINT i = 0;; ++i) {
    // The input has no length, so this bound is what ends the reading of an array without a
    // marker.
    if (i >= MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;  // no end marker
    const D3DVERTEXELEMENT9& e = elements[i];
    if (e.Stream == 0xFF) break;
    if (e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED ||
        e.Usage > D3DDECLUSAGE_SAMPLE || e.Offset % 4 != 0)
      return D3DERR_INVALIDCALL;
    // Usage and index together name a vertex input, so the pair must be unique across all streams:
    // a second TEXCOORD 0 fails even on another stream, while TEXCOORD 1 beside it is fine.
    for (const auto& other : list)
      if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
    // The end marker itself is not kept; GetDeclaration appends a new one.
    list.push_back(e);
  }
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *decl = new VertexDeclImpl(this, std::move(list));
  return D3D_OK;
}

// A declaration and an FVF code exclude each other. Setting a declaration clears the FVF, while
// setting null turns the declaration off and leaves m_fvf alone.
HRESULT DeviceBase::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  SwapBinding(m_decl, static_cast<VertexDeclImpl*>(decl));
  m_useDecl = decl != nullptr;
  if (decl) m_fvf = 0;
  return D3D_OK;
}

// Goes by m_useDecl, not by m_decl: ResetObjectState turns the flag off without touching the
// pointer, and the declaration must then not be reported as current.
HRESULT DeviceBase::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) {
  if (!decl) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *decl = m_useDecl ? m_decl : nullptr;
  if (*decl) (*decl)->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** streamData,
                                    UINT* offsetInBytes, UINT* stride) {
  if (!streamData || !offsetInBytes || !stride || StreamNumber >= 16) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const Stream& s = m_streams[StreamNumber];
  *streamData = s.buffer;
  if (s.buffer) s.buffer->AddRef();
  *offsetInBytes = s.offset;
  *stride = s.stride;
  return D3D_OK;
}

HRESULT DeviceBase::SetStreamSourceFreq(UINT StreamNumber, UINT Setting) {
  if (StreamNumber >= 16) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_streamFreq[StreamNumber] = Setting;
  return D3D_OK;
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer9** indexData) {
  if (!indexData) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *indexData = m_indices;
  if (m_indices) m_indices->AddRef();
  return D3D_OK;
}

// Gives the vertex layout that a draw would use, from the declaration if one is in use and
// otherwise from the FVF. False means that nothing can be drawn with the present state.
bool DeviceBase::CurrentLayout(VertexLayout* layout) const {
  if (m_useDecl && m_decl) {
    layout->elements = m_decl->Elements();
    // Declarations take their strides from the streams, so there is no single stride to give.
    layout->fvfStride = 0;
    layout->pretransformed = false;
    bool position = false;
    for (const auto& e : layout->elements) {
      if (e.Usage == D3DDECLUSAGE_POSITIONT) layout->pretransformed = position = true;
      if (e.Usage == D3DDECLUSAGE_POSITION && e.UsageIndex == 0) position = true;
    }
    // A vertex shader can compute the position from any input, so the elements need not contain
    // one. Fixed-function processing has to find it in the vertex.
    return position || m_vs != nullptr;
  }
  return LayoutFromFVF(m_fvf, layout);
}

// ---------------------------------------------------------------------------
// Draws.

HRESULT DeviceBase::CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount) {
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0 || primitiveCount > m_d3d->Adapter().caps.MaxPrimitiveCount)
    return D3DERR_INVALIDCALL;
  // Built just to learn whether the vertex format can be drawn, then dropped.
  VertexLayout layout;
  if (!CurrentLayout(&layout)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

void DeviceBase::RecordDraw(const DrawParams& d) {
  if (!m_recordCalls) return;
  // Counted before the limit is tested, so drawCount stays exact when the stored records have
  // stopped growing.
  ++m_record.drawCount;
  if (m_record.draws.size() >= kMaxDrawRecords) return;
  m_record.draws.emplace_back();
  DrawRecord& r = m_record.draws.back();
  r.type = d.type;
  r.primitiveCount = d.primitiveCount;
  r.vertexCount = d.vertexCount;
  r.indexed = d.indexed;
  r.userMemory = d.userVertices != nullptr;
  r.startVertex = d.startVertex;
  r.baseVertex = d.baseVertex;
  r.minIndex = d.minIndex;
  r.numVertices = d.numVertices;
  r.startIndex = d.startIndex;
  // A draw from user memory brings its own stride; stream 0 has been cleared by then.
  r.stride = d.userVertices ? d.userStride : m_streams[0].stride;
  r.fvf = m_useDecl ? 0 : m_fvf;
  r.declaration = m_useDecl ? m_decl : nullptr;
  r.vertexShader = m_vs;
  r.pixelShader = m_ps;
  r.renderTarget = m_rt[0];
  // Keeps the first eight stages. Textures bound to higher slots do not show up in the record.
  for (int i = 0; i < 8; ++i) {
    TextureCore* t = m_textures[i];
    IDirect3DBaseTexture9* bt = nullptr;
    if (t) {
      switch (t->ResourceType()) {
        case D3DRTYPE_TEXTURE: bt = static_cast<Texture2DImpl*>(t); break;
        case D3DRTYPE_CUBETEXTURE: bt = static_cast<CubeTextureImpl*>(t); break;
        default: bt = static_cast<VolumeTextureImpl*>(t); break;
      }
    }
    r.textures[i] = bt;
    std::copy(m_tss[i], m_tss[i] + D3DTSS_COUNT, r.stageStates[i]);
    std::copy(m_ss[i], m_ss[i] + D3DSAMP_COUNT, r.samplerStates[i]);
  }
  std::copy(m_rs, m_rs + D3DRS_COUNT, r.renderStates);
  r.viewport = m_viewport;
  r.scissor = m_scissor;
  r.world = m_transforms[D3DTS_WORLD];
  r.view = m_transforms[D3DTS_VIEW];
  r.projection = m_transforms[D3DTS_PROJECTION];
  if (d.userVertices) {
    // An indexed draw addresses its vertices from the start of the array, so everything below
    // minIndex is copied as well and the recorded indices stay valid unchanged: minIndex 10 with
    // 20 vertices copies 30.
    UINT count = d.indexed ? d.minIndex + d.numVertices : d.vertexCount;
    const auto* v = static_cast<const uint8_t*>(d.userVertices);
    // User memory belongs to the caller and need not outlive the draw call, hence a copy and not a
    // pointer.
    r.vertices.assign(v, v + static_cast<size_t>(count) * d.userStride);
    if (d.indexed) {
      const auto* ix = static_cast<const uint8_t*>(d.userIndices);
      UINT size = d.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
      // For an indexed draw vertexCount is the number of indices. At two bytes each, 6 of them
      // copy 12 bytes.
      r.indices.assign(ix, ix + static_cast<size_t>(d.vertexCount) * size);
    }
  }
}

// Follows the order shared by the four draw methods: validate, leave if the device is lost, then
// record and draw. Invalid calls thus fail on a lost device too, and what a lost device skips is
// not recorded.
HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT StartVertex, UINT PrimitiveCount) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HRESULT hr = CheckDraw(type, PrimitiveCount);
  if (FAILED(hr)) return hr;
  if (m_coop != D3D_OK) return D3D_OK;  // a lost device draws nothing
  DrawParams d{type, PrimitiveCount, PrimitiveVertexCount(type, PrimitiveCount)};
  d.startVertex = StartVertex;
  RecordDraw(d);
  DoDraw(d);
  return D3D_OK;
}

HRESULT DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT BaseVertexIndex,
                                         UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                         UINT primCount) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HRESULT hr = CheckDraw(type, primCount);
  if (FAILED(hr)) return hr;
  if (!m_indices) return D3DERR_INVALIDCALL;
  UINT count = PrimitiveVertexCount(type, primCount);
  UINT indexSize = m_indices->Format() == D3DFMT_INDEX32 ? 4 : 2;
  // The sum is formed in 64 bits, so a huge startIndex cannot wrap round to a small value and
  // pass. Starting at 6 with 6 indices of two bytes needs a buffer of at least 24 bytes.
  if ((static_cast<uint64_t>(startIndex) + count) * indexSize > m_indices->Data().size())
    return D3DERR_INVALIDCALL;
  if (m_coop != D3D_OK) return D3D_OK;
  DrawParams d{type, primCount, count};
  d.indexed = true;
  d.baseVertex = BaseVertexIndex;
  d.minIndex = MinVertexIndex;
  d.numVertices = NumVertices;
  d.startIndex = startIndex;
  RecordDraw(d);
  DoDraw(d);
  return D3D_OK;
}

HRESULT DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT PrimitiveCount,
                                    const void* vertexData, UINT stride) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HRESULT hr = CheckDraw(type, PrimitiveCount);
  if (FAILED(hr)) return hr;
  // Tested before stream 0 is touched, so a refused call leaves the bindings as they were.
  if (!vertexData || stride == 0) return D3DERR_INVALIDCALL;
  // Drawing from user memory unbinds stream 0 and the indices.
  Stream& s0 = m_streams[0];
  if (s0.buffer) s0.buffer->Unbind();
  s0 = Stream{};
  // The lost device is looked at after the unbinding, so the state that the application sees
  // afterwards is the same whether or not anything was drawn.
  if (m_coop != D3D_OK) return D3D_OK;
  DrawParams d{type, PrimitiveCount, PrimitiveVertexCount(type, PrimitiveCount)};
  d.userVertices = vertexData;
  d.userStride = stride;
  RecordDraw(d);
  DoDraw(d);
  return D3D_OK;
}

HRESULT DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT MinVertexIndex,
                                           UINT NumVertices, UINT PrimitiveCount,
                                           const void* indexData, D3DFORMAT IndexDataFormat,
                                           const void* vertexData, UINT stride) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HRESULT hr = CheckDraw(type, PrimitiveCount);
  if (FAILED(hr)) return hr;
  if (!vertexData || !indexData || stride == 0 || NumVertices == 0 ||
      (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  Stream& s0 = m_streams[0];
  if (s0.buffer) s0.buffer->Unbind();
  s0 = Stream{};
  // The bound index buffer goes as well, so a later DrawIndexedPrimitive fails until indices are
  // set again.
  if (m_indices) m_indices->Unbind();
  m_indices = nullptr;
  if (m_coop != D3D_OK) return D3D_OK;
  DrawParams d{type, PrimitiveCount, PrimitiveVertexCount(type, PrimitiveCount)};
  d.indexed = true;
  d.minIndex = MinVertexIndex;
  d.numVertices = NumVertices;
  d.userVertices = vertexData;
  d.userStride = stride;
  d.userIndices = indexData;
  d.userIndexFormat = IndexDataFormat;
  RecordDraw(d);
  DoDraw(d);
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Shaders.

HRESULT DeviceBase::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  if (!function) return D3DERR_INVALIDCALL;
  size_t n = ShaderLength(function, 0xFFFE0000u);
  // The prefix is known to match, so comparing whole tokens compares versions: 0xFFFE0300 is
  // refused where the adapter reports 0xFFFE0200. The shader then copies its tokens, end token
  // included, and the caller may free the array.
  if (n == 0 || function[0] > m_d3d->Adapter().caps.VertexShaderVersion) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *shader = new VertexShaderImpl(this, std::vector<DWORD>(function, function + n));
  return D3D_OK;
}

// As for vertex shaders, with the pixel shader prefix and the pixel shader limit of the adapter.
HRESULT DeviceBase::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  if (!function) return D3DERR_INVALIDCALL;
  size_t n = ShaderLength(function, 0xFFFF0000u);
  if (n == 0 || function[0] > m_d3d->Adapter().caps.PixelShaderVersion) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *shader = new PixelShaderImpl(this, std::vector<DWORD>(function, function + n));
  return D3D_OK;
}

HRESULT DeviceBase::SetVertexShader(IDirect3DVertexShader9* shader) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  SwapBinding(m_vs, static_cast<VertexShaderImpl*>(shader));
  return D3D_OK;
}

HRESULT DeviceBase::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *shader = m_vs;
  if (m_vs) m_vs->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetPixelShader(IDirect3DPixelShader9* shader) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  SwapBinding(m_ps, static_cast<PixelShaderImpl*>(shader));
  return D3D_OK;
}

HRESULT DeviceBase::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *shader = m_ps;
  if (m_ps) m_ps->AddRef();
  return D3D_OK;
}

namespace {
// Counts are in registers of width values each. The sum is taken in 64 bits because start =
// 0xFFFFFFFF with count = 2 would wrap to 1 and pass. With a limit of 256, six registers from 250
// fit and seven fail. A range that does not fit is refused whole, with nothing written. A count of
// 0 succeeds if data is not null.
template <class T>
HRESULT CopyConstants(T* table, UINT limit, UINT start, const T* data, UINT count, UINT width) {
  if (!data || static_cast<uint64_t>(start) + count > limit) return D3DERR_INVALIDCALL;
  std::copy(data, data + static_cast<size_t>(count) * width, table + static_cast<size_t>(start) * width);
  return D3D_OK;
}
template <class T>
HRESULT ReadConstants(const T* table, UINT limit, UINT start, T* data, UINT count, UINT width) {
  if (!data || static_cast<uint64_t>(start) + count > limit) return D3DERR_INVALIDCALL;
  // The 32-bit sum start + count cannot wrap here, since the test above has bounded it by limit.
  std::copy(table + static_cast<size_t>(start) * width,
            table + static_cast<size_t>(start + count) * width, data);
  return D3D_OK;
}
}  // namespace

// Register 10 starts at float 40 of the table. ResetObjectState gives the vector its size, which
// has to happen before constants are set or read.
HRESULT DeviceBase::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return CopyConstants(m_vsConstF.data(), kVSConstF, start, data, count, 4);
}
HRESULT DeviceBase::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return ReadConstants(m_vsConstF.data(), kVSConstF, start, data, count, 4);
}
// The two-dimensional array is contiguous, so it can be filled as one run of 16 * 4 values from
// its first element.
HRESULT DeviceBase::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return CopyConstants(&m_vsConstI[0][0], 16, start, data, count, 4);
}
// Boolean registers hold a single value, hence the width of 1.
HRESULT DeviceBase::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return CopyConstants(m_vsConstB, 16, start, data, count, 1);
}
HRESULT DeviceBase::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return CopyConstants(m_psConstF.data(), kPSConstF, start, data, count, 4);
}
HRESULT DeviceBase::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return ReadConstants(m_psConstF.data(), kPSConstF, start, data, count, 4);
}
HRESULT DeviceBase::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return CopyConstants(&m_psConstI[0][0], 16, start, data, count, 4);
}
HRESULT DeviceBase::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return CopyConstants(m_psConstB, 16, start, data, count, 1);
}

HRESULT DeviceBase::CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** query) {
  // The type is judged first, so an unsupported one reports D3DERR_NOTAVAILABLE even when the
  // caller passes no output pointer.
  if (Type != D3DQUERYTYPE_EVENT && Type != D3DQUERYTYPE_OCCLUSION) {
    if (query) *query = nullptr;
    return D3DERR_NOTAVAILABLE;
  }
  if (!query) return D3D_OK;  // asks only whether the type is supported
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *query = new QueryImpl(this, Type);
  return D3D_OK;
}

// Puts values back to their defaults but releases no objects; dropping the bindings is the task of
// UnbindObjects. The lock is not taken here.
void DeviceBase::ResetObjectState() {
  for (auto& m : m_transforms) m = Identity();
  m_material = D3DMATERIAL9{};
  m_lights.clear();
  m_enabledLights.clear();
  // Six planes of four floats. The 64 used for the integer constants below is 16 registers of
  // four.
  std::fill(&m_clipPlanes[0][0], &m_clipPlanes[0][0] + 24, 0.0f);
  // Covers the whole back buffer, so m_pp must already hold the new size when this runs.
  m_scissor = RECT{0, 0, static_cast<LONG>(m_pp.BackBufferWidth),
                   static_cast<LONG>(m_pp.BackBufferHeight)};
  // Sets the size of the vector along with its values; the constant setters and getters index it
  // without a size check of their own beyond kVSConstF.
  m_vsConstF.assign(kVSConstF * 4, 0.0f);
  m_psConstF.assign(kPSConstF * 4, 0.0f);
  std::fill(&m_vsConstI[0][0], &m_vsConstI[0][0] + 64, 0);
  std::fill(&m_psConstI[0][0], &m_psConstI[0][0] + 64, 0);
  std::fill(std::begin(m_vsConstB), std::end(m_vsConstB), 0);
  std::fill(std::begin(m_psConstB), std::end(m_psConstB), 0);
  std::fill(std::begin(m_streamFreq), std::end(m_streamFreq), 1u);
  m_useDecl = false;
}

// Drops the textures, the declaration and both shaders. The vertex streams and the index buffer
// are not handled here. Turning m_useDecl off with the declaration keeps flag and pointer in step.
void DeviceBase::UnbindObjects() {
  for (auto& t : m_textures) SwapBinding(t, static_cast<TextureCore*>(nullptr));
  SwapBinding(m_decl, static_cast<VertexDeclImpl*>(nullptr));
  SwapBinding(m_vs, static_cast<VertexShaderImpl*>(nullptr));
  SwapBinding(m_ps, static_cast<PixelShaderImpl*>(nullptr));
  m_useDecl = false;
}

}  // namespace d3d9

// Size in bytes of a vertex with this FVF code, taken from the same layout that the draws use, so
// the two cannot disagree.
UINT D3DFVFVertexSize(DWORD fvf) {
  d3d9::VertexLayout layout;
  if (!d3d9::LayoutFromFVF(fvf, &layout)) {
    // No position: the other parts still count.
    if (!d3d9::LayoutFromFVF((fvf & ~D3DFVF_POSITION_MASK) | D3DFVF_XYZ, &layout)) return 0;
    return layout.fvfStride - 12;
  }
  return layout.fvfStride;
}
