#pragma once
// Where a spreadsheet template is read from.
#include <QString>

// The template file ANAME: the administrator's own copy beside config.xml
// (Templates/ in the settings folder) first, then the program's. A desk run
// from its program folder has both in that folder; an installed desk reads
// /etc/tollvane/Templates before /usr/share/tollvane/Templates.
QString TemplateFilePath(const QString &AName);
