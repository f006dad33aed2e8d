#!/bin/bash
# Writes the fixture machines of tests/data/platform/machines/: for each machine the files the
# volume layer reads (proc/self/mountinfo, dev/disk/by-uuid and by-label, sys/...) and its mount
# point folders, exactly as a Debian desktop shows them, without mounting anything.
set -eu

OUT="$(cd "$(dirname "$0")/.." && pwd)/tests/data/platform/machines"
rm -rf "$OUT"
mkdir -p "$OUT"

# mountpoints <machine> <folder>...: folders that exist on the machine (a .keep file holds each).
mountpoints() {
    local m="$1"; shift
    for d in "$@"; do
        mkdir -p "$OUT/$m$d"
        : > "$OUT/$m$d/.keep"
    done
}

# blockdev <machine> <sysfs device folder> <name> <major:minor> [removable]
# A whole disk under /sys/devices with its /sys/dev/block and /sys/class/block links.
blockdev() {
    local m="$1" dir="$2" name="$3" dev="$4" removable="${5:-0}"
    local path="$OUT/$m/sys/devices/$dir/block/$name"
    mkdir -p "$path" "$OUT/$m/sys/dev/block" "$OUT/$m/sys/class/block"
    echo "$removable" > "$path/removable"
    echo "$dev" > "$path/dev"
    ln -s "../../devices/$dir/block/$name" "$OUT/$m/sys/dev/block/$dev"
    ln -s "../../devices/$dir/block/$name" "$OUT/$m/sys/class/block/$name"
}

# partition <machine> <sysfs device folder> <disk> <name> <major:minor>
partition() {
    local m="$1" dir="$2" disk="$3" name="$4" dev="$5"
    local path="$OUT/$m/sys/devices/$dir/block/$disk/$name"
    mkdir -p "$path"
    echo "${name##*[a-z]}" > "$path/partition"
    echo "$dev" > "$path/dev"
    ln -s "../../devices/$dir/block/$disk/$name" "$OUT/$m/sys/dev/block/$dev"
    ln -s "../../devices/$dir/block/$disk/$name" "$OUT/$m/sys/class/block/$name"
}

# devlink <machine> by-uuid|by-label <escaped link name> <device name>
devlink() {
    mkdir -p "$OUT/$1/dev/disk/$2"
    ln -s "../../$4" "$OUT/$1/dev/disk/$2/$3"
}

# ---------------------------------------------------------------------------------------------
# workstation: every kind of disk a desktop has.
M=workstation
mkdir -p "$OUT/$M/proc/self"
cat > "$OUT/$M/proc/self/mountinfo" <<'EOF'
22 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw
23 28 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw
24 28 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8104312k,nr_inodes=2026078,mode=755
25 24 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5,mode=620,ptmxmode=000
26 28 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1626424k,mode=755
28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro
29 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:8 - cgroup2 cgroup2 rw,nsdelegate
30 24 0:19 / /dev/mqueue rw,nosuid,nodev,noexec,relatime shared:14 - mqueue mqueue rw
31 28 259:1 / /boot/efi rw,relatime shared:30 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077,codepage=437,iocharset=ascii,shortname=mixed,utf8,errors=remount-ro
32 28 0:33 /@home /home rw,relatime shared:31 - btrfs /dev/sda2 rw,ssd,space_cache=v2,subvolid=257,subvol=/@home
33 28 259:3 / /mnt/windows rw,relatime shared:32 - ntfs3 /dev/nvme0n1p3 rw,uid=1000,gid=1000,iocharset=utf8
34 28 0:34 / /tmp rw,nosuid,nodev shared:33 - tmpfs tmpfs rw,size=8132124k
35 28 8:3 / /data rw,relatime shared:34 - ext4 /dev/sda3 rw
36 35 8:4 / /data/archive rw,relatime shared:35 - xfs /dev/sda4 rw,attr2,inode64,logbufs=8,logbsize=32k,noquota
37 28 0:33 /@home/ann/Music /srv/music rw,relatime shared:31 - btrfs /dev/sda2 rw,ssd,space_cache=v2,subvolid=257,subvol=/@home
38 28 0:34 /cache /var/cache/build rw,nosuid,nodev shared:33 - tmpfs tmpfs rw,size=8132124k
39 28 0:50 / /mnt/nas rw,relatime shared:36 - nfs4 nas:/export/music rw,vers=4.2,rsize=1048576,wsize=1048576,hard,proto=tcp,sec=sys,clientaddr=192.168.1.20,local_lock=none,addr=192.168.1.5
40 28 0:51 / /mnt/share rw,relatime shared:37 - cifs //fileserver/Public\040Share rw,vers=3.1.1,cache=strict,username=ann,uid=1000,noforceuid,gid=1000,noforcegid,addr=192.168.1.6
41 28 8:33 / /mnt/backup rw,relatime shared:38 - exfat /dev/sdc1 rw,fmask=0022,dmask=0022,iocharset=utf8,errors=remount-ro
42 26 0:52 / /run/user/1000 rw,nosuid,nodev,relatime shared:40 - tmpfs tmpfs rw,size=1626420k,nr_inodes=406605,mode=700,uid=1000,gid=1000
43 42 0:53 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:41 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000,group_id=1000
44 28 8:17 / /media/ann/Ann's\040Music rw,nosuid,nodev,relatime shared:42 - vfat /dev/sdb1 rw,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,showexec,utf8,flush,errors=remount-ro
45 28 11:0 / /media/ann/CDROM_2009 ro,nosuid,nodev,relatime shared:43 - iso9660 /dev/sr0 ro,nojoliet,check=s,map=n,blocksize=2048,uid=1000,gid=1000,dmode=500,fmode=400,iocharset=utf8
EOF
mountpoints $M / /boot/efi /home /mnt/windows /tmp /data /data/archive /srv/music /var/cache/build \
    /mnt/nas /mnt/share /mnt/backup "/media/ann/Ann's Music" /media/ann/CDROM_2009 /run/user/1000

NVME="pci0000:00/0000:00:1d.0/0000:03:00.0/nvme/nvme0"
blockdev $M "$NVME" nvme0n1 259:0
partition $M "$NVME" nvme0n1 nvme0n1p1 259:1
partition $M "$NVME" nvme0n1 nvme0n1p2 259:2
partition $M "$NVME" nvme0n1 nvme0n1p3 259:3
SATA="pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0"
blockdev $M "$SATA" sda 8:0
partition $M "$SATA" sda sda2 8:2
partition $M "$SATA" sda sda3 8:3
partition $M "$SATA" sda sda4 8:4
STICK="pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"
blockdev $M "$STICK" sdb 8:16 1
partition $M "$STICK" sdb sdb1 8:17
USBSSD="pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0"
blockdev $M "$USBSSD" sdc 8:32 0
partition $M "$USBSSD" sdc sdc1 8:33
OPTICAL="pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0"
blockdev $M "$OPTICAL" sr0 11:0 1
mkdir -p "$OUT/$M/sys/devices/$OPTICAL/block/sr0/device"
echo 5 > "$OUT/$M/sys/devices/$OPTICAL/block/sr0/device/type"

devlink $M by-uuid 5A3C-91F0 nvme0n1p1
devlink $M by-uuid 0b4d5f0e-6a1c-4f8e-9d2b-7c3e1a5f9b80 nvme0n1p2
devlink $M by-uuid 01D8A7C34F2B9E10 nvme0n1p3
devlink $M by-uuid e6f1a2b3-4c5d-4e6f-8a9b-0c1d2e3f4a5b sda2
devlink $M by-uuid 3f2e1d0c-b9a8-4776-8554-433221100fed sda3
devlink $M by-uuid 9d8c7b6a-5f4e-4d3c-9b2a-190817263544 sda4
devlink $M by-uuid 1C2B-3A4D sdb1
devlink $M by-uuid 64E1-7F02 sdc1
devlink $M by-uuid 2009-04-17-12-30-45-00 sr0
devlink $M by-label system nvme0n1p2
devlink $M by-label Windows nvme0n1p3
devlink $M by-label home sda2
devlink $M by-label 'Data\x20Store' sda3
devlink $M by-label 'Ann\x27s\x20Music' sdb1
devlink $M by-label BACKUP sdc1
devlink $M by-label CDROM_2009 sr0

# ---------------------------------------------------------------------------------------------
# edge: what a mount table also holds, and lines nobody should trust.
M=edge
mkdir -p "$OUT/$M/proc/self" "$OUT/$M/etc"
cat > "$OUT/$M/proc/self/mountinfo" <<'EOF'
28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw
22 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw
this line is not a mount
29 28 8:2 / /mnt/short
30 28 x:3 / /mnt/badnumber rw - ext4 /dev/sda3 rw
31 28 8:4 / /mnt/noseparator rw shared:2 ext4 /dev/sda4 rw
32 28 8:5 / relative/point rw - ext4 /dev/sda5 rw
33 28 8:17 / /mnt/plain rw,relatime shared:3 master:9 propagate_from:2 - ext2 /dev/sdb1 rw
34 28 8:18 / /mnt/gone rw,relatime - ext4 /dev/sdb2 rw
35 28 8:19 / /mnt/old\040(deleted) rw,relatime - ext4 /dev/sdb3 rw
36 28 8:20 / /mnt/stack rw,relatime - ext4 /dev/sdb4 rw
37 28 0:40 / /mnt/stack rw,relatime - tmpfs tmpfs rw
38 28 11:0 / /media/ann/Audio\040CD ro,relatime - iso9660 /dev/sr0 ro
39 28 8:33 / /mnt/audio rw,relatime - ext4 /dev/sdc1 rw
40 28 0:60 / /mnt/music1 rw,relatime - nfs nas:/export/music rw,vers=3
41 28 0:60 / /mnt/music2 rw,relatime - nfs nas:/export/music rw,vers=3
42 28 8:1 /etc/hostname /etc/hostname rw,relatime - ext4 /dev/sda1 rw
43 28 0:61 / /mnt/back\134slash rw,relatime - tmpfs tmpfs rw
44 28 0:62 / /mnt/ssh rw,nosuid,nodev,relatime - fuse.sshfs ann@host: rw,user_id=1000,group_id=1000
EOF
: > "$OUT/$M/etc/hostname"
mountpoints $M / /mnt/plain /mnt/stack "/media/ann/Audio CD" /mnt/audio /mnt/music1 /mnt/music2 \
    "/mnt/back\\slash" /mnt/ssh /mnt/old
SATA="pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0"
blockdev $M "$SATA" sda 8:0
partition $M "$SATA" sda sda1 8:1
SATA2="pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0"
blockdev $M "$SATA2" sdb 8:16
partition $M "$SATA2" sdb sdb1 8:17
partition $M "$SATA2" sdb sdb2 8:18
partition $M "$SATA2" sdb sdb3 8:19
partition $M "$SATA2" sdb sdb4 8:20
SATA3="pci0000:00/0000:00:17.0/ata4/host3/target3:0:0/3:0:0:0"
blockdev $M "$SATA3" sdc 8:32
partition $M "$SATA3" sdc sdc1 8:33
OPTICAL="pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0"
blockdev $M "$OPTICAL" sr0 11:0 1
devlink $M by-uuid 7e57ab1e-0000-4000-8000-00000000c0de sda1
devlink $M by-uuid 2a8d52c8-ee4a-4e57-a1ff-4a6b9f1d2c3e sdb2
devlink $M by-uuid 1b2c3d4e-aaaa-4bbb-8ccc-0123456789ab sdc1
devlink $M by-label 'Audio\x20CD' sr0

# fixedaudio: a hard disk that happens to be labelled like an audio CD.
M=fixedaudio
mkdir -p "$OUT/$M/proc/self"
cat > "$OUT/$M/proc/self/mountinfo" <<'EOF2'
28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw
EOF2
mountpoints $M /
blockdev $M "$SATA" sda 8:0
partition $M "$SATA" sda sda1 8:1
devlink $M by-label 'Audio\x20CD' sda1
