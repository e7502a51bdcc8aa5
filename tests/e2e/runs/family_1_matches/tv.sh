
modprobe cx8800
