// Under the leak checker: what the toolkit keeps until the process ends
// (resource databases, fonts, widget classes) is not reported as a leak.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libXt.so\nleak:libXm.so\nleak:libXpm.so\nleak:libXmu.so\nleak:libXft.so\n"
           "leak:libfontconfig.so\nleak:libxcb.so\nleak:Xt\nleak:_Xm\nleak:Xm\nleak:_XI\nleak:XOpen\n";
}
#endif
