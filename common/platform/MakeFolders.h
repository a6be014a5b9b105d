// Creates every folder along a path.
#pragma once

#include <QString>

namespace orvane {

// Creates each folder named by the path's prefixes up to a separator, then the whole path unless
// it ends with a separator. A component that exists in another case is used as it is (the
// installer's "TARVIK" finds an existing "Tarvik"). Failures are ignored, so existing folders
// do no harm. Returns the path as it now stands on disk.
QString MakeFolders(const QString &path);

// The same for the folders of `relative` below `root`, none of which is followed when it is a
// link (see OpenFolderNoLinks): a link or a file in the way stops the making there, silently.
QString MakeFoldersBelow(const QString &root, const QString &relative);

} // namespace orvane
