/* The few Windows types, result codes and macros that vkd3d-shader's sources use, for a native
 * build without Windows headers. */
#ifndef KAVREL_VKD3D_WINDOWS_H
#define KAVREL_VKD3D_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

typedef int32_t HRESULT;
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
/* Windows keeps these at 32 bits, while `long` has 64 on 64-bit Linux. */
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef float FLOAT;
typedef size_t SIZE_T;
/* Two bytes, unlike Linux's four-byte wchar_t, so L"" literals do not match it. */
typedef uint16_t WCHAR;

typedef struct
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

#define TRUE 1
#define FALSE 0

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
/* The cast makes codes with the top bit set negative: 0x80004001 becomes -2147467263, so a test
   for less than zero finds failures. */
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000e)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define DXGI_ERROR_NOT_FOUND ((HRESULT)0x887a0002)
#define DXGI_ERROR_MORE_DATA ((HRESULT)0x887a0003)
#define DXGI_ERROR_UNSUPPORTED ((HRESULT)0x887a0004)

#ifndef min
/* Evaluates the chosen argument twice, so arguments must have no side effects. */
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif

/* Steps back from a field to its structure: a field at offset 8 with address 0x1008 gives 0x1000. */
#define CONTAINING_RECORD(address, type, field) \
    ((type *)((char *)(address) - offsetof(type, field)))

#endif
