#pragma once
// Folders of the checkout that the tests read. The build writes them into a
// file of their own, so that no other object depends on where the checkout
// lies and a compiler cache serves every checkout alike.
#include <QString>

QString TestSourceDir();    // the checkout's tests folder
QString TestTemplatesDir(); // the shipped templates
QString TestSchemaFile();   // the schema script
