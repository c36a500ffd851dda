#include "host/fileio/FileIOAccess.h"

#include <QList>
#include <QtEndian>

#include <optional>
#include <vector>

#include <sys/xattr.h>
#include <unistd.h>

namespace host {

namespace {

constexpr const char kAccessAcl[] = "system.posix_acl_access";

// An attribute's value, or none when the file has none (or it cannot be read).
std::optional<QByteArray> attribute(const QByteArray& path, const char* name)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
        if (size < 0) return std::nullopt;
        QByteArray value(static_cast<qsizetype>(size), Qt::Uninitialized);
        const ssize_t got = ::getxattr(path.constData(), name, value.data(), static_cast<size_t>(value.size()));
        if (got >= 0) return value.left(static_cast<qsizetype>(got));
        if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew in between
    }
    return std::nullopt;
}

std::vector<QByteArray> attributeNames(const QByteArray& path)
{
    const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0) return {};
    QByteArray list(static_cast<qsizetype>(size), Qt::Uninitialized);
    const ssize_t got = ::listxattr(path.constData(), list.data(), static_cast<size_t>(list.size()));
    if (got <= 0) return {};
    std::vector<QByteArray> names;
    for (const QByteArray& name : list.left(static_cast<qsizetype>(got)).split('\0'))
        if (!name.isEmpty()) names.push_back(name);
    return names;
}

// The permission bits of the group entry (ACL_GROUP_OBJ) of an access ACL in the kernel's form:
// a 4-byte version, then entries of a 2-byte tag, 2-byte permissions and a 4-byte id, little-endian.
std::optional<unsigned> groupEntryOf(const QByteArray& acl)
{
    constexpr std::uint16_t kGroupObject = 0x04;
    constexpr qsizetype kHeader = 4, kEntry = 8;
    if (acl.size() < kHeader || (acl.size() - kHeader) % kEntry != 0) return std::nullopt;
    for (qsizetype at = kHeader; at < acl.size(); at += kEntry)
        if (qFromLittleEndian<std::uint16_t>(acl.constData() + at) == kGroupObject)
            return qFromLittleEndian<std::uint16_t>(acl.constData() + at + 2) & 07u;
    return std::nullopt;
}

}  // namespace

void keepAccess(int fd, const QByteArray& oldPath, const struct stat& old)
{
    // The owner first, as changing it clears the set-user and set-group bits: a save by another
    // user (or by root) must not take the file from its owner.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    mode_t mode = old.st_mode & 07777;
    const std::optional<QByteArray> acl = attribute(oldPath, kAccessAcl);
    if (acl)
        if (const std::optional<unsigned> group = groupEntryOf(*acl)) mode = (mode & ~mode_t{070}) | static_cast<mode_t>(*group << 3);
    (void)::fchmod(fd, mode);
    if (acl) (void)::fsetxattr(fd, kAccessAcl, acl->constData(), static_cast<size_t>(acl->size()), 0);
    for (const QByteArray& name : attributeNames(oldPath)) {
        if (!name.startsWith("user.")) continue;
        if (const std::optional<QByteArray> value = attribute(oldPath, name.constData()))
            (void)::fsetxattr(fd, name.constData(), value->constData(), static_cast<size_t>(value->size()), 0);
    }
}

}  // namespace host
