/*
 * Implements the CoreFoundation subset over heap objects that all derive from CFObject and carry
 * an atomic reference count. Strings are decoded from bytes into UTF-16 units when created, and
 * are encoded back one character at a time when read out. A URL holds a path plus an optional
 * owned base URL, and its full path is resolved by walking that chain. A bundle owns its URL, and
 * its resources URL is a relative path based on that URL. CFRelease deletes an object through its
 * virtual destructor, which in turn releases the references the object owns.
 */
#include "platform/mac/CoreFoundation.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

// Every object starts with the same header, so CFRelease can tell what it frees.
struct CFObject
{
    enum class Kind
    {
        String,
        URL,
        Bundle
    };
    explicit CFObject(Kind kind) : m_Kind(kind) {}
    virtual ~CFObject() = default;
    Kind m_Kind;
    // Starts at 1 for the reference that the Create or Copy function hands out. It is mutable
    // because every ref type is a const pointer, and atomic so that retains and releases made on
    // different threads are all counted.
    mutable std::atomic<long> m_RefCount{1};
};

struct CFAllocatorObject
{
    int m_Unused;
};

struct CFStringObject : CFObject
{
    CFStringObject() : CFObject(Kind::String) {}
    std::u16string m_Units;
};

struct CFURLObject : CFObject
{
    CFURLObject() : CFObject(Kind::URL) {}
    std::string m_Path;
    CFURLRef m_Base = nullptr; // owned reference, or null
    ~CFURLObject() override
    {
        // CFRelease ignores null, so a URL without a base needs no check here. Releasing the base
        // can delete the whole chain of bases in turn.
        CFRelease(m_Base);
    }
};

struct CFBundleObject : CFObject
{
    CFBundleObject() : CFObject(Kind::Bundle) {}
    CFURLRef m_URL = nullptr; // owned reference
    ~CFBundleObject() override
    {
        CFRelease(m_URL);
    }
};

// Only this object's address matters: CFStringCreateWithBytesNoCopy compares the deallocator
// against it.
static const CFAllocatorObject s_NullAllocator = {0};
const CFAllocatorRef kCFAllocatorNull = &s_NullAllocator;

namespace
{

bool IsSurrogate(char32_t c)
{
    // Covers both the high and the low halves of a surrogate pair.
    return c >= 0xD800 && c <= 0xDFFF;
}

void AppendCodePoint(std::u16string& out, char32_t c)
{
    if (c < 0x10000)
    {
        out.push_back(static_cast<char16_t>(c));
    }
    else
    {
        // Worked example for U+1F600: 0x1F600 minus 0x10000 gives 0xF600, the high unit is 0xD800
        // + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

bool DecodeUTF8(const UInt8* b, CFIndex n, std::u16string& out)
{
    CFIndex i = 0;
    while (i < n)
    {
        UInt8 lead = b[i];
        int extra;
        char32_t c;
        // The lead byte fixes how many continuation bytes follow and which of its own bits carry
        // the payload.
        if (lead < 0x80)
        {
            extra = 0;
            c = lead;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            c = lead & 0x1F;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            c = lead & 0x0F;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            c = lead & 0x07;
        }
        else
            return false;
        // Rejects a sequence that runs past the end. For example, with n = 2 at i = 0, a
        // three-byte lead gives 0 + 2 >= 2.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (b[i + k] & 0x3F);
        }
        // The smallest value each length may encode, so overlong forms are refused. For example,
        // C0 80 decodes to 0 with extra 1, which is below 0x80.
        static const char32_t s_Min[] = {0, 0x80, 0x800, 0x10000};
        if (c < s_Min[extra] || c > 0x10FFFF || IsSurrogate(c))
            return false;
        AppendCodePoint(out, c);
        i += extra + 1;
    }
    return true;
}

bool Decode(const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding, std::u16string& out)
{
    // A negative count is refused, and so is a null pointer with bytes to read. Zero bytes with a
    // null pointer give an empty string.
    if (numBytes < 0 || (numBytes > 0 && !bytes))
        return false;
    switch (encoding)
    {
    case kCFStringEncodingASCII:
        for (CFIndex i = 0; i < numBytes; ++i)
        {
            if (bytes[i] > 0x7F)
                return false;
            out.push_back(bytes[i]);
        }
        return true;
    case kCFStringEncodingUTF8: return DecodeUTF8(bytes, numBytes, out);
    case kCFStringEncodingUTF32LE:
        // A trailing partial code unit makes the whole input invalid.
        if (numBytes % 4)
            return false;
        for (CFIndex i = 0; i < numBytes; i += 4)
        {
            // The bytes are read little-endian: 41 00 00 00 gives 0x41.
            char32_t c = char32_t(bytes[i]) | char32_t(bytes[i + 1]) << 8 | char32_t(bytes[i + 2]) << 16 |
                         char32_t(bytes[i + 3]) << 24;
            if (c > 0x10FFFF || IsSurrogate(c))
                return false;
            AppendCodePoint(out, c);
        }
        return true;
    default: return false;
    }
}

// Encodes one character; returns the bytes it takes, 0 when the encoding cannot hold it.
int Encode(char32_t c, CFStringEncoding encoding, UInt8* out)
{
    switch (encoding)
    {
    case kCFStringEncodingASCII:
        if (c > 0x7F)
            return 0;
        out[0] = static_cast<UInt8>(c);
        return 1;
    case kCFStringEncodingUTF32LE:
        // CharAt never yields a value above U+10FFFF, so only lone surrogates are refused here.
        if (IsSurrogate(c))
            return 0;
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<UInt8>(c >> (8 * k));
        return 4;
    case kCFStringEncodingUTF8:
        if (IsSurrogate(c))
            return 0;
        if (c < 0x80)
        {
            out[0] = static_cast<UInt8>(c);
            return 1;
        }
        if (c < 0x800)
        {
            out[0] = static_cast<UInt8>(0xC0 | (c >> 6));
            out[1] = static_cast<UInt8>(0x80 | (c & 0x3F));
            return 2;
        }
        if (c < 0x10000)
        {
            out[0] = static_cast<UInt8>(0xE0 | (c >> 12));
            out[1] = static_cast<UInt8>(0x80 | ((c >> 6) & 0x3F));
            out[2] = static_cast<UInt8>(0x80 | (c & 0x3F));
            return 3;
        }
        out[0] = static_cast<UInt8>(0xF0 | (c >> 18));
        out[1] = static_cast<UInt8>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<UInt8>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<UInt8>(0x80 | (c & 0x3F));
        return 4;
    default: return 0;
    }
}

// The character at i and how many units it spans; a lone surrogate stands for itself.
char32_t CharAt(const std::u16string& s, size_t i, size_t end, int& units)
{
    char16_t u = s[i];
    units = 1;
    // A pair is joined only when its low half lies before end. A pair that end splits yields two
    // lone surrogates. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < end && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
    {
        units = 2;
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    }
    return u;
}

// The string's UTF-8 bytes, or false when a lone surrogate has none.
bool ToUTF8(const std::u16string& s, std::string& out)
{
    for (size_t i = 0; i < s.size();)
    {
        int units;
        UInt8 bytes[4];
        // A lone surrogate has no UTF-8 form, so Encode returns 0 and the whole conversion fails.
        int n = Encode(CharAt(s, i, s.size(), units), kCFStringEncodingUTF8, bytes);
        if (!n)
            return false;
        out.append(reinterpret_cast<char*>(bytes), n);
        i += units;
    }
    return true;
}

bool CopyOut(const std::string& path, UInt8* buffer, CFIndex maxBufLen)
{
    // The buffer must also hold the terminating NUL. A 3-byte path needs maxBufLen of at least 4.
    if (!buffer || maxBufLen < 0 || path.size() + 1 > static_cast<size_t>(maxBufLen))
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

std::string ResolvedPath(CFURLRef url)
{
    // An absolute path, or one without a base, stands as it is. Otherwise the base is resolved
    // first. For example, base "/app/X.bundle" and path "Contents/Resources/" give
    // "/app/X.bundle/Contents/Resources/".
    if (!url->m_Base || (!url->m_Path.empty() && url->m_Path[0] == '/'))
        return url->m_Path;
    std::string base = ResolvedPath(url->m_Base);
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base + url->m_Path;
}

} // namespace

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean)
{
    // The allocator and isExternalRepresentation are not used.
    auto* s = new CFStringObject;
    if (!Decode(bytes, numBytes, encoding, s->m_Units))
    {
        delete s;
        return nullptr;
    }
    return s;
}

CFStringRef CFStringCreateWithBytesNoCopy(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                          CFStringEncoding encoding, Boolean isExternalRepresentation,
                                          CFAllocatorRef contentsDeallocator)
{
    CFStringRef s = CFStringCreateWithBytes(alloc, bytes, numBytes, encoding, isExternalRepresentation);
    // The bytes are freed even when decoding failed and the result is null.
    if (contentsDeallocator != kCFAllocatorNull)
        std::free(const_cast<UInt8*>(bytes));
    return s;
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    return theString ? static_cast<CFIndex>(theString->m_Units.size()) : 0;
}

CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte, Boolean,
                         UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen)
{
    CFIndex used = 0, converted = 0;
    // A range that is negative or reaches past the string converts nothing: the function returns 0
    // and sets *usedBufLen to 0.
    if (theString && range.location >= 0 && range.length >= 0 &&
        static_cast<size_t>(range.location + range.length) <= theString->m_Units.size())
    {
        const std::u16string& s = theString->m_Units;
        const size_t end = static_cast<size_t>(range.location + range.length);
        for (size_t i = static_cast<size_t>(range.location); i < end;)
        {
            int units;
            UInt8 bytes[4];
            int n = Encode(CharAt(s, i, end, units), encoding, bytes);
            if (!n)
            {
                // With lossByte 0, conversion stops before the character that cannot be held, and
                // the count so far is returned.
                if (!lossByte)
                    break;
                // The loss byte takes one character's room in the target encoding.
                if (encoding == kCFStringEncodingUTF32LE)
                {
                    bytes[0] = lossByte;
                    bytes[1] = bytes[2] = bytes[3] = 0;
                    n = 4;
                }
                else
                {
                    bytes[0] = lossByte;
                    n = 1;
                }
            }
            // With a null buffer, maxBufLen is not checked, so the function counts the bytes the
            // whole range would need.
            if (buffer)
            {
                // A character that does not fit entirely is not written at all, so the buffer
                // never ends inside a character.
                if (used + n > maxBufLen)
                    break;
                std::memcpy(buffer + used, bytes, n);
            }
            used += n;
            // Counts UTF-16 units, so a surrogate pair adds 2.
            converted += units;
            i += units;
        }
    }
    if (usedBufLen)
        *usedBufLen = used;
    return converted;
}

CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef string)
{
    // Three UTF-8 bytes cover any UTF-16 unit, a surrogate pair's four bytes included; one for the NUL.
    return 3 * CFStringGetLength(string) + 1;
}

Boolean CFStringGetFileSystemRepresentation(CFStringRef string, char* buffer, CFIndex maxBufLen)
{
    std::string utf8;
    // Fails for a null string and for a string holding a lone surrogate, as well as for one that
    // does not fit.
    if (!string || !ToUTF8(string->m_Units, utf8))
        return false;
    return CopyOut(utf8, reinterpret_cast<UInt8*>(buffer), maxBufLen);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
    if (!buffer || bufLen < 0)
        return nullptr;
    auto* url = new CFURLObject;
    // Copies bufLen bytes and then cuts at the first NUL: "abc\0def" with bufLen 7 becomes "abc".
    url->m_Path.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    // A directory URL ends in a slash; a path given with its NUL ends there.
    url->m_Path.resize(std::strlen(url->m_Path.c_str()));
    // An empty path marked as a directory becomes "/".
    if (isDirectory && (url->m_Path.empty() || url->m_Path.back() != '/'))
        url->m_Path += '/';
    return url;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen)
{
    if (!url)
        return false;
    // Without resolving, a relative URL gives only its own path, for example "Contents/Resources".
    std::string path = resolveAgainstBase ? ResolvedPath(url) : url->m_Path;
    // File-system paths carry no trailing slash, except the root itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return CopyOut(path, buffer, maxBufLen);
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    if (!bundleURL)
        return nullptr;
    struct stat st;
    // The bundle's folder must exist as a directory, looked up through its fully resolved path.
    if (stat(ResolvedPath(bundleURL).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    auto* bundle = new CFBundleObject;
    // The bundle takes its own reference; the caller still owns and releases the one it passed in.
    bundle->m_URL = static_cast<CFURLRef>(CFRetain(bundleURL));
    return bundle;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    if (!bundle)
        return nullptr;
    auto* url = new CFURLObject;
    url->m_Path = "Contents/Resources/";
    // The new URL holds its own reference to the bundle's URL, so it stays valid after the bundle
    // is released.
    url->m_Base = static_cast<CFURLRef>(CFRetain(bundle->m_URL));
    return url;
}

CFTypeRef CFRetain(CFTypeRef cf)
{
    if (cf)
        static_cast<const CFObject*>(cf)->m_RefCount.fetch_add(1);
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    if (!cf)
        return;
    auto* object = const_cast<CFObject*>(static_cast<const CFObject*>(cf));
    // fetch_sub returns the previous count, so 1 means this was the last reference. The virtual
    // destructor then runs the subclass's own cleanup.
    if (object->m_RefCount.fetch_sub(1) == 1)
        delete object;
}
