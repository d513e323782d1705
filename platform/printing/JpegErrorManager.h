#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// libjpeg ends the process on an error unless its handler jumps back: the owner calls setjmp on
// `escape` before it works with the codec, and the codec's messages are not printed.
struct TJpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf escape;

    // The error field for a libjpeg codec object.
    jpeg_error_mgr *Install()
    {
        jpeg_std_error(&base);
        base.error_exit = JumpBack;
        base.emit_message = Silent;
        return &base;
    }

private:
    [[noreturn]] static void JumpBack(j_common_ptr info)
    {
        std::longjmp(reinterpret_cast<TJpegErrorManager *>(info->err)->escape, 1);
    }
    static void Silent(j_common_ptr, int) {}
};
