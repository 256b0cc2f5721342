#pragma once
// CoreFoundation as the engine and the host stand-in use it, for the Linux build: strings over
// bytes in ASCII, UTF-8 or UTF-32 LE, their file-system representation (UTF-8, without the
// normalisation a Mac file system applies), file URLs and a bundle's resources folder.
// Strings hold UTF-16 units, as CoreFoundation's do: lengths and ranges count those units.
// Every object is reference counted; the Create and Copy functions hand out a reference that the
// caller gives back with CFRelease.

#include <cstdint>

extern "C"
{

    typedef unsigned char Boolean;
    typedef uint8_t UInt8;
    typedef uint32_t UInt32;
    typedef long CFIndex;
    typedef UInt32 CFStringEncoding;

    typedef const void* CFTypeRef;
    typedef const struct CFAllocatorObject* CFAllocatorRef;
    typedef const struct CFStringObject* CFStringRef;
    typedef const struct CFURLObject* CFURLRef;
    typedef struct CFBundleObject* CFBundleRef;

    typedef struct
    {
        CFIndex location;
        CFIndex length;
    } CFRange;

    inline CFRange CFRangeMake(CFIndex location, CFIndex length)
    {
        return CFRange{location, length};
    }

    enum : CFStringEncoding
    {
        kCFStringEncodingASCII = 0x0600,
        kCFStringEncodingUTF8 = 0x08000100,
        kCFStringEncodingUTF32LE = 0x1c000100,
    };

// The default allocator is null. kCFAllocatorNull, as a deallocator, frees nothing.
#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)
    extern const CFAllocatorRef kCFAllocatorNull;

    // Null when the bytes are not valid in the encoding (ASCII above 127, UTF-32 surrogates or values
    // beyond U+10FFFF, malformed UTF-8) or the encoding is not one of the three above. NUL characters
    // are kept. isExternalRepresentation is accepted and ignored.
    CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                        CFStringEncoding encoding, Boolean isExternalRepresentation);
    // The bytes are converted at once, so the caller may reuse them afterwards; they are given to
    // contentsDeallocator (the default allocator frees them with free()) unless it is kCFAllocatorNull.
    CFStringRef CFStringCreateWithBytesNoCopy(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                              CFStringEncoding encoding, Boolean isExternalRepresentation,
                                              CFAllocatorRef contentsDeallocator);
    CFIndex CFStringGetLength(CFStringRef theString);
    // Converts the characters of range into buffer (or only counts when buffer is null) until
    // maxBufLen would be exceeded. A character the encoding cannot hold becomes lossByte, or ends the
    // conversion when lossByte is 0. Returns the number of UTF-16 units converted; *usedBufLen (when
    // given) receives the bytes written.
    CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                             Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
    CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef string);
    // UTF-8 with a terminating NUL; false, with nothing promised about buffer, when it does not fit.
    Boolean CFStringGetFileSystemRepresentation(CFStringRef string, char* buffer, CFIndex maxBufLen);

    CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer, CFIndex bufLen,
                                                     Boolean isDirectory);
    // The URL's path with a terminating NUL, resolved against the URL's base when asked (a relative
    // URL gives its relative path otherwise); false when it does not fit.
    Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                             CFIndex maxBufLen);

    // Null when bundleURL names no existing folder.
    CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
    // "Contents/Resources", relative to the bundle's URL as its base.
    CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);

    CFTypeRef CFRetain(CFTypeRef cf);
    // Null is ignored.
    void CFRelease(CFTypeRef cf);
}
