#pragma once

#include <QString>

// Folder of the running program, ending with "/".
QString ProgramFolder();

// Folder of the module this code is linked into, ending with "/": the shared library's own folder
// when it lives in one, else the program's folder.
QString ModuleFolder();

// Folder of the data files (languages, images, templates) that belong to the program in
// `binaryFolder`: "<prefix>/share/quorvane/" when it runs installed in "<prefix>/bin/", else the
// binary's own folder, where the build puts them. Ends with "/".
QString DataFolderOf(const QString &binaryFolder);

// DataFolderOf(ProgramFolder()) and DataFolderOf(ModuleFolder()).
QString DataFolder();
QString ModuleDataFolder();

// Folder the program is installed to by default ("<prefix>/bin/"), where the add-ins look for the
// client while its own start has not stored its folder yet.
QString DefaultInstallationFolder();
