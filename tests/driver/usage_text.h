/*
 * Supplies the driver tests with the program's option help as one compile-time string, needing no
 * other header and no code of its own.
 */
#pragma once
// The usage text, line by line as the user sees it.

namespace driver_test {

// Adjacent literals join into one string, so no commas stand between them. Each line begins with
// its newline instead of ending with it: a new entry without the leading \n would run on from the
// one before, the lone "\n" before Options leaves a blank line, and the last one ends the
// ofilename line.
constexpr const char* USAGE =
    "\nUsage:"
    "\n   trace  [+/-] Option1 [+/-] Option2"
    "\n"
    "\n Options:"
    "\n    t  = CASE SENSITIVE y = yes(old style) n=no o=opt(default)"
    "\n    dxy = display in format x, using palette option y"
    "\n    vx  = verbose in format x"
    "\n    p  = prompt exit"
    "\n    x  = enable early exit by key hit"
    "\n    fx = write output file in format x"
    "\n         ft - Uncompressed Targa-24  fd - ZUB/QRT Dump  fr - 3 Raw Files"
    "\n    a  = perform antialiasing"
    "\n    c  = continue aborted trace"
    "\n    qx = image quality 0=rough, 9=full"
    "\n    g  = display box around rendered image"
    "\n    j  = center image during rendered display"
    "\n    k  = force SVGA mode for small images"
    "\n    lxxx = library path prefix"
    "\n    wxxx = width of the screen"
    "\n    hxxx = height of the screen"
    "\n    sxxx = start at line number xxx"
    "\n    exxx = end at line number xxx"
    "\n    bxxx = Use xxx kilobytes for output file buffer space"
    "\n    ifilename = input file name"
    "\n    ofilename = output file name"
    "\n";

}  // namespace driver_test
