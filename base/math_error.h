#pragma once
// Failures of the mathematical library functions never stop a render: the function's default
// result (a NaN, an infinity, a zero) is always accepted, and in debug mode one line names the
// function that failed. The C library here offers no hook that it calls on such errors, so the
// code that wants them noticed calls the checked forms below. With debug off they are exactly the
// plain library call; with debug on they clear the floating-point exception flags, make the call
// and classify whatever flags it raised.

#include <cfenv>
#include <cmath>
#include <cstdio>

#include "base/text_writer.h"

enum class Math_Error_Kind {
    Domain,        // an argument outside the function's domain, such as sqrt(-1)
    Singularity,   // a pole, such as pow(0, -1)
    Overflow,      // a result too large to represent
    Underflow,     // a result too small to represent
    Total_Loss,    // total loss of significance; kept for completeness, never raised here
    Partial_Loss,  // partial loss of significance; likewise
    Range,         // some other range error
    Unknown,
};

// Reports the error as handled, so the default result stands; writes its line only in debug
// mode.
inline void Math_Error_Handler(Math_Error_Kind kind, const char* name, bool debug,
                               Text_Writer& messages) {
    if (!debug) return;
    switch (kind) {
        case Math_Error_Kind::Domain:
            messages.Print("DOMAIN error in '%s'\n", name);
            break;
        case Math_Error_Kind::Singularity:
            messages.Print("SING   error in '%s'\n", name);
            break;
        case Math_Error_Kind::Overflow:
            messages.Print("OVERFLOW error in '%s'\n", name);
            break;
        case Math_Error_Kind::Underflow:
            messages.Print("UNDERFLOW error in '%s'\n", name);
            break;
        case Math_Error_Kind::Total_Loss:
            messages.Print("TLOSS error in '%s'\n", name);
            break;
        case Math_Error_Kind::Partial_Loss:
            messages.Print("PLOSS error in '%s'\n", name);
            break;
        case Math_Error_Kind::Range:
            messages.Print("ERANGE error in '%s'\n", name);
            break;
        default:
            messages.Print("Unknown math error in '%s'\n", name);
            break;
    }
}

// The flags raised since the last std::feclearexcept, as an error of the named function, if any.
// A domain error usually raises nothing else, an overflow also raises the inexact flag, which is
// no error; only the first matching kind is reported, as the library would report one.
inline void Report_Math_Flags(const char* name, Text_Writer& messages) {
#if !defined(FE_INVALID)
    // WebAssembly (the browser's build) keeps no floating-point exception flags to look at.
    (void)name, (void)messages;
#else
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
    if (raised == 0) return;
    Math_Error_Kind kind = Math_Error_Kind::Unknown;
    if (raised & FE_INVALID) {
        kind = Math_Error_Kind::Domain;
    } else if (raised & FE_DIVBYZERO) {
        kind = Math_Error_Kind::Singularity;
    } else if (raised & FE_OVERFLOW) {
        kind = Math_Error_Kind::Overflow;
    } else if (raised & FE_UNDERFLOW) {
        kind = Math_Error_Kind::Underflow;
    }
    Math_Error_Handler(kind, name, true, messages);
#endif
}

// One checked call: the plain call unless debug is on. The library calls are made through a
// volatile result so that the compiler keeps them between the clearing and the testing of the
// flags.
// The context is any renderer state with Settings.Debug and a Messages writer.
template <class Context, class Call>
inline double Checked_Call(const char* name, Context& context, Call call) {
    if (!context.Settings.Debug) return call();
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double result = call();
    Report_Math_Flags(name, context.Messages);
    return result;
}

template <class Context>
inline double Checked_Pow(double x, double y, Context& context) {
    return Checked_Call("pow", context, [=] { return std::pow(x, y); });
}
template <class Context>
inline double Checked_Exp(double x, Context& context) {
    return Checked_Call("exp", context, [=] { return std::exp(x); });
}
template <class Context>
inline double Checked_Log(double x, Context& context) {
    return Checked_Call("log", context, [=] { return std::log(x); });
}
template <class Context>
inline double Checked_Sqrt(double x, Context& context) {
    return Checked_Call("sqrt", context, [=] { return std::sqrt(x); });
}
template <class Context>
inline double Checked_Acos(double x, Context& context) {
    return Checked_Call("acos", context, [=] { return std::acos(x); });
}
template <class Context>
inline double Checked_Asin(double x, Context& context) {
    return Checked_Call("asin", context, [=] { return std::asin(x); });
}
template <class Context>
inline double Checked_Fmod(double x, double y, Context& context) {
    return Checked_Call("fmod", context, [=] { return std::fmod(x, y); });
}
