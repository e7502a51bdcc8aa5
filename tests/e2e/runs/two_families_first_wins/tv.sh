
modprobe bttv
