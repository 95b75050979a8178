call lineout 'ready', 'running'; call lineout 'ready'; do forever; nop; end
