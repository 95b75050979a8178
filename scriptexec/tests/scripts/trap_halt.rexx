signal on halt
call lineout 'ready', 'running'; call lineout 'ready'; do forever; nop; end
halt:
say condition('D')
exit 42
