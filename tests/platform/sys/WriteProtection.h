/*
 * Makes a path unwritable for the object's lifetime and undoes it in the destructor. Without root
 * rights it clears the write bits with chmod, 0555 for folders and 0444 for files, and restores
 * the saved mode afterwards. As root it sets the immutable attribute through ioctl and clears it
 * later. Applied reports whether the change took, and nothing is undone when it did not.
 */
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a file or folder unwritable for this process. As root, permission bits do not stop
// writes, so the immutable attribute does it there.
class WriteProtection {
public:
    explicit WriteProtection(const std::string& path) : FPath(path) {
        if (geteuid() != 0) {
            struct stat st;
            FApplied = stat(path.c_str(), &st) == 0 &&
                       chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0555 : 0444) == 0;
            FOldMode = st.st_mode & 07777;
        } else {
            FApplied = SetImmutable(true);
        }
    }
    ~WriteProtection() {
        if (!FApplied)
            return;
        if (geteuid() != 0)
            chmod(FPath.c_str(), FOldMode);
        else
            SetImmutable(false);
    }
    bool Applied() const { return FApplied; }

private:
    bool SetImmutable(bool on) {
        int fd = open(FPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // Only the immutable bit changes; the other attribute flags are written back as read.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }
    std::string FPath;
    mode_t FOldMode = 0;
    bool FApplied;
};
