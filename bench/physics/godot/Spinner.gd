extends Spatial

# The per-frame script of the scene's plain nodes: turn a little every frame.
func _process(delta):
	rotate_y(delta)
