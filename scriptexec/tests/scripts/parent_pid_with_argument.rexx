say SysGetPPid(1)
