extends Spatial

# Builds the benchmark scene and times it: N nodes with a per-frame script, N/10 trigger areas and
# N/2 boxes that fall onto a ground, some of them through an area. Arguments (after "--"):
# --nodes=N --frames=F --from=W. Prints one line with the mean time of frames W+1 to F.

var warmup = 10
var target_frames = 600
var frames = 0
var start_usec = 0
var entered = 0

func _ready():
	var nodes = 1000
	for arg in OS.get_cmdline_args():
		if arg.begins_with("--nodes="):
			nodes = int(arg.substr(8, arg.length() - 8))
		elif arg.begins_with("--frames="):
			target_frames = int(arg.substr(9, arg.length() - 9))
		elif arg.begins_with("--from="):
			warmup = int(arg.substr(7, arg.length() - 7))
	build(nodes)

func box_position(i, side):
	return Vector3((i % side) * 2.0, 5.0 + (i % 3) * 1.5, (i / side) * 2.0)

func build(nodes):
	var ground = StaticBody.new()
	var ground_shape = CollisionShape.new()
	var ground_box = BoxShape.new()
	ground_box.extents = Vector3(500, 0.5, 500)
	ground_shape.shape = ground_box
	ground.add_child(ground_shape)
	ground.translation = Vector3(0, -0.5, 0)
	add_child(ground)

	var spinner = load("res://Spinner.gd")
	for i in range(nodes):
		var node = Spatial.new()
		node.set_script(spinner)
		add_child(node)

	var boxes = nodes / 2
	var side = int(ceil(sqrt(boxes)))
	var box = BoxShape.new()
	box.extents = Vector3(0.5, 0.5, 0.5)
	for i in range(boxes):
		var body = RigidBody.new()
		var shape = CollisionShape.new()
		shape.shape = box
		body.add_child(shape)
		body.translation = box_position(i, side)
		add_child(body)

	var area_box = BoxShape.new()
	area_box.extents = Vector3(1, 1, 1)
	for j in range(nodes / 10):
		var area = Area.new()
		var shape = CollisionShape.new()
		shape.shape = area_box
		area.add_child(shape)
		var p = box_position(j * 5, side)
		area.translation = Vector3(p.x, 1.05, p.z)
		area.connect("body_entered", self, "_on_body_entered")
		add_child(area)

func _on_body_entered(_body):
	entered += 1

func _process(_delta):
	frames += 1
	if frames == warmup:
		start_usec = OS.get_ticks_usec()
	elif frames == target_frames:
		var elapsed = OS.get_ticks_usec() - start_usec
		var measured = target_frames - warmup
		print("godot frames=%d per_frame_us=%.1f entered=%d" % [measured, float(elapsed) / measured, entered])
		get_tree().quit()
