#pragma once

#include <QString>

// Folder of the running program, ending with "/".
QString ProgramFolder();

// Folder of the module this code is linked into, ending with "/": the shared library's own folder
// when it lives in one, else the program's folder.
QString ModuleFolder();
